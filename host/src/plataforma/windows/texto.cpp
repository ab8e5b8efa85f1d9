#include "plataforma/texto.hpp"

#include <windows.h>

#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt {

std::string minusculas(std::string_view texto) {
    // ASCII needs no tables, and most file extensions are ASCII.
    bool ascii = true;
    for (const char c : texto) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string r(texto);
        for (char& c : r) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return r;
    }
    // The invariant locale's linguistic mapping: the same result whatever the user's language
    // (no Turkish dotless i).
    const std::wstring largo = win32::largo(texto);
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING,
                                largo.c_str(), static_cast<int>(largo.size()), nullptr, 0, nullptr,
                                nullptr, 0);
    if (n <= 0) return win32::estreito(largo);
    std::wstring baixo(static_cast<std::size_t>(n), L'\0');
    const int escritos = LCMapStringEx(
        LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, largo.c_str(),
        static_cast<int>(largo.size()), baixo.data(), n, nullptr, nullptr, 0);
    if (escritos <= 0) return win32::estreito(largo);
    baixo.resize(static_cast<std::size_t>(escritos));
    return win32::estreito(baixo);
}

}  // namespace ravoqt
