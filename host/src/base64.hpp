#pragma once

#include <optional>
#include <string>
#include <string_view>

// Base64, the standard alphabet with padding (RFC 4648, section 4): the form of the lines of a
// signature file and of a public key, and of the build setting that holds the key file.

namespace ravoqt {

// Nothing on any character outside the alphabet (line breaks included), on padding anywhere but
// at the end, or on a length that is not a multiple of four.
std::optional<std::string> descodificar_base64(std::string_view texto);

std::string codificar_base64(std::string_view bytes);

}  // namespace ravoqt
