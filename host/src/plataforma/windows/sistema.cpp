#include "plataforma/sistema.hpp"

#include <windows.h>

#include <string>

namespace ravoqt {

EstiloCaminho estilo_nativo() { return EstiloCaminho::windows; }

std::optional<std::filesystem::path> pasta_de_estado() {
    // Read wide: the narrow environment is in the ANSI code page, which cannot hold every user
    // name (and so every profile folder).
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring valor(n, L'\0');
    const DWORD escritos = GetEnvironmentVariableW(L"LOCALAPPDATA", valor.data(), n);
    if (escritos == 0 || escritos >= n) return std::nullopt;
    valor.resize(escritos);
    return std::filesystem::path(valor);
}

}  // namespace ravoqt
