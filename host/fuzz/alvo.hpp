#pragma once

// What every fuzz target here starts from: the input as text, and the check that turns a broken
// rule into a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace ravoqt::fuzz {

// A rule every input must keep. A broken one ends the process, which libFuzzer reports as a
// finding and keeps the input of.
inline void exigir(bool condicao) {
    if (!condicao) std::abort();
}

// The input's bytes as text, without a copy.
inline std::string_view como_texto(const std::uint8_t* dados, std::size_t tamanho) {
    return {reinterpret_cast<const char*>(dados), tamanho};  // NOLINT
}

}  // namespace ravoqt::fuzz
