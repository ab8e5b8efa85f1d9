#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
};

// Read a path's metadata following links; nothing when it does not exist or cannot be reached.
std::optional<Metadados> ler_metadados(const std::string& caminho);

// Call `por_entrada` with the name of each entry of the folder, in the order the system returns
// them ("." and ".." never appear). `por_entrada` returns false to stop early. Returns false when
// the folder cannot be enumerated at all.
bool enumerar_pasta(const std::string& pasta,
                    const std::function<bool(std::string_view nome)>& por_entrada);

// A system error: its code and the system's own description of it.
struct ErroSistema {
    int codigo = 0;
    std::string descricao;
};

// The whole content of a file (opened sharing read, write and delete access), or the error.
std::variant<std::vector<unsigned char>, ErroSistema> ler_ficheiro_inteiro(
    const std::string& caminho);

}  // namespace ravoqt
