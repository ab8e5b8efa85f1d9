/*
 * Gives the Windows path style and the folder for the program's state, read from LOCALAPPDATA; an
 * unset or empty variable yields no folder.
 */
#include "plataforma/sistema.hpp"

#include <string>

#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt {

EstiloCaminho estilo_nativo() { return EstiloCaminho::windows; }

std::optional<std::filesystem::path> pasta_de_estado() {
    const std::wstring valor = win32::variavel_de_ambiente(L"LOCALAPPDATA");
    if (valor.empty()) return std::nullopt;
    return std::filesystem::path(valor);
}

}  // namespace ravoqt
