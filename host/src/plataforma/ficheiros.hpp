#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ravoqt {

// What the listing needs to know about one path, links followed.
struct Metadados {
    bool e_pasta = false;
    std::uint64_t bytes = 0;
    // File times as 100-nanosecond ticks since 1601-01-01 UTC (the Windows file time); absent
    // when the system cannot tell (Linux file systems without a birth time, say).
    std::optional<std::int64_t> modificado_ticks;
    std::optional<std::int64_t> criado_ticks;
    // Which file this is (device and inode, or volume and file index): two paths with the same
    // identity name the same file. Absent when the system cannot tell.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identidade;
};

// Read a path's metadata following links; nothing when it does not exist or cannot be reached.
std::optional<Metadados> ler_metadados(const std::string& caminho);

// Call `por_entrada` with the name of each entry of the folder, in the order the system returns
// them ("." and ".." never appear). `por_entrada` returns false to stop early. Returns false when
// the folder cannot be enumerated at all.
bool enumerar_pasta(const std::string& pasta,
                    const std::function<bool(std::string_view nome)>& por_entrada);

// The same walk with each entry's metadata, links followed, as `ler_metadados` of the folder
// joined with the name would read it (nothing when it cannot be read). Read relative to the open
// folder where the system allows, so the folder's path is not resolved again for every entry.
bool enumerar_pasta_com_metadados(
    const std::string& pasta,
    const std::function<bool(std::string_view nome, const std::optional<Metadados>& meta)>&
        por_entrada);

// A system error: its code and the system's own description of it.
struct ErroSistema {
    int codigo = 0;
    std::string descricao;
};

// A file that opened but is not read: not a regular file (a pipe, a device, a socket: reading
// one may never end or never return), or larger than the reader's maximum.
struct NaoEFicheiroComum {};
struct FicheiroGrandeDemais {
    std::uint64_t bytes = 0;
};

// The whole content of a regular file (opened sharing read, write and delete access, without
// waiting on a pipe), or why not. A folder is the system's own error; a file of more than
// `maximo` bytes is not read at all.
std::variant<std::vector<unsigned char>, ErroSistema, NaoEFicheiroComum, FicheiroGrandeDemais>
ler_ficheiro_inteiro(const std::string& caminho, std::uint64_t maximo);

}  // namespace ravoqt
