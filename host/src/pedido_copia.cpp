/*
 * Carries a clipboard copy from the page to the system clipboard as one binary body. The handler
 * that registar_escrita_clipboard installs passes the body to ler_pedido_copia, which checks size,
 * tag, lengths and encoding before it copies any text out, and then gives the strings to the
 * writer. corpo_pedido_copia builds the same layout in the other direction, so the two must change
 * together.
 */
#include "pedido_copia.hpp"

#include <cstring>
#include <functional>
#include <utility>

namespace ravoqt {
namespace {

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF). A copy is
// nearly all ASCII, so runs of it are passed eight bytes at a time.
bool utf8_valido(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    while (i < n) {
        while (n - i >= 8) {
            // memcpy reads at any alignment. The mask tests the top bit of all eight bytes, so
            // byte order does not matter; one non-ASCII byte sends the block to the byte-by-byte
            // path below.
            std::uint64_t bloco = 0;
            std::memcpy(&bloco, t.data() + i, 8);
            if ((bloco & 0x8080808080808080ULL) != 0) break;
            i += 8;
        }
        if (i >= n) break;
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80U) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        unsigned minimo = 0;
        unsigned cp = 0;
        // 0xC0 and 0xC1 could only start overlong forms, and a stray continuation byte (0x80 to
        // 0xBF) falls through to the final else.
        if (c >= 0xC2U && c <= 0xDFU) {
            extra = 1;
            minimo = 0x80U;
            cp = c & 0x1FU;
        } else if (c >= 0xE0U && c <= 0xEFU) {
            extra = 2;
            minimo = 0x800U;
            cp = c & 0x0FU;
        } else if (c >= 0xF0U && c <= 0xF4U) {
            extra = 3;
            minimo = 0x10000U;
            cp = c & 0x07U;
        } else {
            return false;
        }
        // The lead byte and its extra continuation bytes must all remain, or the loop below would
        // read past the end.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(t[i + k]);
            if ((d & 0xC0U) != 0x80U) return false;
            cp = (cp << 6U) | (d & 0x3FU);
        }
        // The lead byte alone does not settle validity: E0 80 80 decodes to 0, below the minimum
        // 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (cp < minimo || cp > 0x10FFFFU || (cp >= 0xD800U && cp <= 0xDFFFU)) return false;
        i += extra + 1;
    }
    return true;
}

// Assembles the value byte by byte, so the result is little-endian on any host. The caller must
// make sure that four bytes exist at `em`.
std::uint32_t u32(std::string_view t, std::size_t em) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(t[em + k])) << (8U * k);
    }
    return v;
}

void juntar_u32(std::string& saida, std::uint32_t v) {
    for (unsigned k = 0; k < 4; ++k) saida += static_cast<char>((v >> (8U * k)) & 0xFFU);
}

}  // namespace

std::variant<PedidoCopia, ErroShell> ler_pedido_copia(std::string_view corpo) {
    const std::string prefixo =
        "invalid args for command `" + std::string(operacao_escrever_clipboard) + "`: ";
    if (corpo.size() > maximo_copia) return ErroShell{prefixo + "the copy is too large"};
    if (corpo.size() < cabecalho_copia || corpo.substr(0, 4) != etiqueta_copia) {
        return ErroShell{prefixo + "not a copy's body"};
    }
    const std::uint64_t n_texto = u32(corpo, 4);
    const std::uint32_t m = u32(corpo, 8);
    // An m of 0 means HTML that is present but empty; only the sentinel means none. Both count 0
    // bytes here, so m itself is tested again when the request is built.
    const std::uint64_t n_html = m == sem_html_copia ? 0 : m;
    // The sum is done in 64 bits, since two 32-bit lengths could wrap. Text "ab" with HTML "<b>"
    // needs exactly 12 + 2 + 3 = 17 bytes; a longer body is refused as well as a shorter one.
    if (cabecalho_copia + n_texto + n_html != corpo.size()) {
        return ErroShell{prefixo + "the lengths do not match the body"};
    }
    const std::string_view texto = corpo.substr(cabecalho_copia, n_texto);
    const std::string_view html = corpo.substr(cabecalho_copia + n_texto);
    if (!utf8_valido(texto)) return ErroShell{prefixo + "the text is not UTF-8"};
    if (!utf8_valido(html)) return ErroShell{prefixo + "the HTML is not UTF-8"};
    PedidoCopia pedido{std::string(texto), std::nullopt};
    if (m != sem_html_copia) pedido.html.emplace(html);
    return pedido;
}

std::string corpo_pedido_copia(std::string_view texto, const std::optional<std::string>& html) {
    std::string corpo(etiqueta_copia);
    corpo.reserve(cabecalho_copia + texto.size() + (html ? html->size() : 0));
    juntar_u32(corpo, static_cast<std::uint32_t>(texto.size()));
    juntar_u32(corpo, html ? static_cast<std::uint32_t>(html->size()) : sem_html_copia);
    corpo += texto;
    if (html) corpo += *html;
    return corpo;
}

void registar_escrita_clipboard(Operacoes& operacoes, EscritaClipboard& escrita) {
    operacoes.registar_operacao(
        std::string(operacao_escrever_clipboard),
        [&escrita](const std::string& argumentos, const std::function<void(Resposta)>& responder) {
            auto pedido = ler_pedido_copia(argumentos);
            if (auto* erro = std::get_if<ErroShell>(&pedido)) {
                responder(std::move(*erro));
                return;
            }
            auto& copia = std::get<PedidoCopia>(pedido);
            // The strings are moved into the writer, so `copia` must not be relied on afterwards.
            // Each path through the handler answers exactly once.
            if (auto feito = escrita.escrever(std::move(copia.texto), std::move(copia.html));
                !feito) {
                responder(Rejeicao{feito.falha().texto});
                return;
            }
            responder(RespostaJson{"null"});
        });
}

}  // namespace ravoqt
