/*
 * Converts between UTF-16 and UTF-8 and checks or repairs UTF-8, putting U+FFFD where input cannot
 * be decoded. The functions that read UTF-8 share one strict decoder, which moves the caller's
 * index past what it consumed. U+FFFD may also be real input, so the checker and the repairer look
 * at the consumed bytes to tell a genuine one from a decoding failure.
 */
#include "unicode.hpp"

#include <cstddef>
#include <cstdint>

namespace ravoqt {
namespace {

constexpr char32_t substituto = 0xFFFD;

// Does no range check: callers must pass a scalar value up to U+10FFFF. For example U+1F600 takes
// the last branch and becomes F0 9F 98 80.
void juntar_utf8(std::string& saida, char32_t c) {
    if (c < 0x80) {
        saida.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        saida.push_back(static_cast<char>(0xC0U | (c >> 6U)));
        saida.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
    } else if (c < 0x10000) {
        saida.push_back(static_cast<char>(0xE0U | (c >> 12U)));
        saida.push_back(static_cast<char>(0x80U | ((c >> 6U) & 0x3FU)));
        saida.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
    } else {
        saida.push_back(static_cast<char>(0xF0U | (c >> 18U)));
        saida.push_back(static_cast<char>(0x80U | ((c >> 12U) & 0x3FU)));
        saida.push_back(static_cast<char>(0x80U | ((c >> 6U) & 0x3FU)));
        saida.push_back(static_cast<char>(0x80U | (c & 0x3FU)));
    }
}

// Decodes one character at `i`; on an invalid sequence yields U+FFFD and advances past the
// maximal subpart (at least one byte).
char32_t proximo_utf8(std::string_view b, std::size_t& i) {
    // Reads through an unsigned type because plain char may be signed, which would make bytes from
    // 0x80 up negative. `i` must be inside `b` on entry.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(b[k]); };
    const std::uint8_t c0 = byte(i);
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    std::size_t extra = 0;
    char32_t valor = 0;
    std::uint8_t min2 = 0x80;
    std::uint8_t max2 = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        extra = 1;
        valor = c0 & 0x1FU;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        extra = 2;
        valor = c0 & 0x0FU;
        if (c0 == 0xE0) min2 = 0xA0;  // no overlong forms
        if (c0 == 0xED) max2 = 0x9F;  // no surrogates
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        extra = 3;
        valor = c0 & 0x07U;
        if (c0 == 0xF0) min2 = 0x90;
        if (c0 == 0xF4) max2 = 0x8F;  // nothing beyond U+10FFFF
    } else {
        // Stray continuation bytes, C0 and C1 (overlong leads) and F5 to FF end here, each
        // consumed alone.
        ++i;
        return substituto;
    }
    ++i;
    for (std::size_t k = 0; k < extra; ++k) {
        if (i >= b.size()) return substituto;
        const std::uint8_t c = byte(i);
        const std::uint8_t lo = k == 0 ? min2 : 0x80;
        const std::uint8_t hi = k == 0 ? max2 : 0xBF;
        // The offending byte is not consumed, so the next call reads it as a lead: E2 82 41 gives
        // one U+FFFD, then "A". Only the first continuation byte has the narrowed range.
        if (c < lo || c > hi) return substituto;
        valor = (valor << 6U) | (c & 0x3FU);
        ++i;
    }
    return valor;
}

}  // namespace

std::string utf16_para_utf8(std::u16string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char16_t u = texto[i];
        // The bound is tested before the next unit is read. D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < texto.size() && texto[i + 1] >= 0xDC00 &&
            texto[i + 1] <= 0xDFFF) {
            const char32_t c =
                0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10U) + (texto[i + 1] - 0xDC00);
            juntar_utf8(saida, c);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            juntar_utf8(saida, substituto);
        } else {
            juntar_utf8(saida, u);
        }
    }
    return saida;
}

std::u16string utf8_para_utf16(std::string_view texto) {
    std::u16string saida;
    // Enough without regrowth: no sequence yields more UTF-16 units than it has bytes.
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const char32_t c = proximo_utf8(texto, i);
        if (c >= 0x10000) {
            saida.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10U)));
            saida.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FFU)));
        } else {
            saida.push_back(static_cast<char16_t>(c));
        }
    }
    return saida;
}

bool utf8_valido(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t inicio = i;
        // Length alone would not do here, since a cut F0 9F 98 also consumes three bytes.
        if (proximo_utf8(bytes, i) == substituto &&
            bytes.substr(inicio, i - inicio) != "\xEF\xBF\xBD") {
            return false;
        }
    }
    return true;
}

std::string utf8_reparado(std::string_view bytes) {
    std::string saida;
    saida.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t inicio = i;
        const char32_t c = proximo_utf8(bytes, i);
        if (c == substituto && !(i - inicio == 3 && bytes.substr(inicio, 3) == "\xEF\xBF\xBD")) {
            juntar_utf8(saida, substituto);
        } else {
            // Valid sequences are copied as they came, including a genuine U+FFFD.
            saida.append(bytes.substr(inicio, i - inicio));
        }
    }
    return saida;
}

}  // namespace ravoqt
