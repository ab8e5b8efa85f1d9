/*
 * Converts between bytes and padded Base64 text, one group of three bytes and four characters at a
 * time, through a 24-bit block. Decoding stops with nothing at the first character it cannot
 * accept, while encoding takes any bytes. Empty input gives empty output both ways.
 */
#include "base64.hpp"

#include <cstddef>

namespace ravoqt {

namespace {

int valor_base64(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> descodificar_base64(std::string_view texto) {
    if (texto.size() % 4 != 0) return std::nullopt;
    std::string saida;
    saida.reserve(texto.size() / 4 * 3);
    for (std::size_t i = 0; i < texto.size(); i += 4) {
        const bool ultimo = i + 4 == texto.size();
        unsigned bloco = 0;
        int enchimento = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = texto[i + j];
            // Padding only at the end of the last group: "xx==" or "xxx=".
            if (c == '=' && ultimo && j >= 2 && (j == 3 || texto[i + 3] == '=')) {
                ++enchimento;
                // Padding still shifts, so the real bits end up in the same place as in a full
                // group: "TQ==" gives 19 and 16, the block becomes 0x4D0000, and only its top
                // byte, "M", is written.
                bloco <<= 6U;
                continue;
            }
            const int v = valor_base64(c);
            // A misplaced '=' also ends here, since valor_base64 gives it -1: "QQ==QQ==" fails in
            // its first group.
            if (v < 0 || enchimento > 0) return std::nullopt;
            bloco = (bloco << 6U) | static_cast<unsigned>(v);
        }
        saida.push_back(static_cast<char>((bloco >> 16U) & 0xFFU));
        if (enchimento < 2) saida.push_back(static_cast<char>((bloco >> 8U) & 0xFFU));
        if (enchimento < 1) saida.push_back(static_cast<char>(bloco & 0xFFU));
    }
    return saida;
}

std::string codificar_base64(std::string_view bytes) {
    static constexpr char alfabeto[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Going through unsigned char keeps a byte above 0x7F from sign-extending over the rest of
        // the block where char is signed.
        unsigned bloco = static_cast<unsigned char>(bytes[i]) << 16U;
        if (i + 1 < bytes.size()) bloco |= static_cast<unsigned char>(bytes[i + 1]) << 8U;
        if (i + 2 < bytes.size()) bloco |= static_cast<unsigned char>(bytes[i + 2]);
        r += alfabeto[(bloco >> 18U) & 63U];
        r += alfabeto[(bloco >> 12U) & 63U];
        r += i + 1 < bytes.size() ? alfabeto[(bloco >> 6U) & 63U] : '=';
        r += i + 2 < bytes.size() ? alfabeto[bloco & 63U] : '=';
    }
    return r;
}

}  // namespace ravoqt
