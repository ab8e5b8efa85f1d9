#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "entrada.hpp"
#include "plataforma/ficheiros.hpp"

namespace ravoqt {

// A listing stops at this many items.
inline constexpr std::size_t limite_da_listagem = 20000;

// The item for one path, from its metadata (links followed); nothing when the metadata cannot be
// read.
std::optional<ItemFicheiro> item_de_caminho(const std::string& caminho);

// List the given paths in order: a file gives its own item; a folder goes to `pastas` and its
// entries are listed (with `subpastas`, its subfolders too, depth first from an explicit stack),
// up to `limite_da_listagem` items. Never fails.
EntradaFicheiros listar(const std::vector<std::string>& caminhos, bool subpastas);

// The reading behind ler_ficheiro: the whole file, or the rejection text
// "<caminho>: <system description> (os error N)".
std::variant<std::vector<unsigned char>, std::string> ler_ficheiro(const std::string& caminho);

// Milliseconds since 1970 (truncated) of a file time in 100-ns ticks since 1601; nothing before
// 1970.
std::optional<double> milissegundos_unix(std::optional<std::int64_t> ticks);

}  // namespace ravoqt
