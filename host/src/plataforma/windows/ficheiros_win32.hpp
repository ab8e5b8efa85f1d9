#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ravoqt::win32 {

// The long form of a path for the wide file calls: made absolute and cleaned up by the system's
// own rules, then prefixed with \\?\ (or \\?\UNC\ for a share). A path already in a device or
// long form is left as it is.
std::wstring caminho_longo(std::string_view caminho);

// A file time as its 100-nanosecond ticks since 1601-01-01 UTC.
std::int64_t ticks_de(const FILETIME& tempo);

// Whether an entry with these attributes (and reparse tag) is a folder once links are followed:
// the directory attribute, and not a name-surrogate reparse point (a symbolic link or junction
// left unfollowed).
bool e_pasta_seguida(DWORD atributos, DWORD etiqueta);

}  // namespace ravoqt::win32
