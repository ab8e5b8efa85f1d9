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

// The bounds of one walk: the items it lists, and the entries it meets inside folders, whether
// they can be read or not (a folder of a million links to nowhere lists nothing, yet takes as
// long as a million files). The second is the first's five times over: a folder of real files
// reaches the item bound long before it.
struct LimitesListagem {
    std::size_t itens = limite_da_listagem;
    std::size_t entradas = 5 * limite_da_listagem;
};
EntradaFicheiros listar(const std::vector<std::string>& caminhos, bool subpastas,
                        const LimitesListagem& limites);

// The largest file ler_ficheiro reads: the page turns it into a grid in memory, so a file far
// beyond anything a grid can show is refused before it is read. 64 MiB holds a 100 000 × 10
// workbook or CSV with room to spare, and matches the largest command the channel accepts.
inline constexpr std::uint64_t maximo_ler_ficheiro = std::uint64_t{64} << 20U;

// The reading behind ler_ficheiro: the whole of one regular file of at most
// `maximo_ler_ficheiro` bytes, or the rejection text "<caminho>: <why>": the system's
// description and " (os error N)" for a system error, a sentence of ours for a pipe or device
// (never read: it may never end) and for a file too large. A path too long to be one is cut in
// the text.
std::variant<std::vector<unsigned char>, std::string> ler_ficheiro(
    const std::string& caminho, std::uint64_t maximo = maximo_ler_ficheiro);

// A path as error texts show it: as given, unless it is longer than any real path, when only its
// beginning is shown.
std::string caminho_para_mensagem(std::string_view caminho);

// Milliseconds since 1970 (truncated) of a file time in 100-ns ticks since 1601; nothing before
// 1970.
std::optional<double> milissegundos_unix(std::optional<std::int64_t> ticks);

}  // namespace ravoqt
