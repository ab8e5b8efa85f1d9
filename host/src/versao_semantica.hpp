#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravoqt {

// A semantic version, MAJOR.MINOR.PATCH with an optional pre-release ("-beta.2") and build
// metadata ("+abc", kept out of every comparison).
struct VersaoSemantica {
    std::uint64_t maior = 0;
    std::uint64_t menor = 0;
    std::uint64_t correcao = 0;
    std::vector<std::string> pre_lancamento;  // dot-separated identifiers; empty for a release
};

// Reads a version in strict form: no leading "v", no leading zeros, no empty identifier, at most
// 128 characters. Nothing on any other text.
std::optional<VersaoSemantica> ler_versao(std::string_view texto);

// Precedence order: numbers numerically; a pre-release lower than its release; pre-release
// identifiers compared one by one (numeric ones numerically and below alphanumeric ones, the
// shorter list lower when all before are equal).
std::strong_ordering comparar_versoes(const VersaoSemantica& a, const VersaoSemantica& b);

// Whether `candidata` is strictly newer than `atual`; false when either does not read.
bool versao_mais_nova(std::string_view candidata, std::string_view atual);

}  // namespace ravoqt
