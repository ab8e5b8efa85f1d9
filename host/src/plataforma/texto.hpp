#pragma once

#include <string>
#include <string_view>

namespace ravoqt {

// Full Unicode lower-case mapping of UTF-8 text (one character may become several). Invalid
// UTF-8 sequences become U+FFFD. Implemented per platform (GLib on Linux, the system's
// linguistic lower-casing on Windows).
std::string minusculas(std::string_view texto);

}  // namespace ravoqt
