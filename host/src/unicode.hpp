#pragma once

#include <string>
#include <string_view>

namespace ravoqt {

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string utf16_para_utf8(std::u16string_view texto);

// UTF-8 to UTF-16; invalid sequences become U+FFFD (as in utf8_reparado).
std::u16string utf8_para_utf16(std::string_view texto);

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates, values beyond U+10FFFF or cut
// sequences).
bool utf8_valido(std::string_view bytes);

// The bytes as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD, the way a lossy
// decoder does (overlong forms, surrogates, values beyond U+10FFFF and cut sequences included).
std::string utf8_reparado(std::string_view bytes);

}  // namespace ravoqt
