/*
 * Reads and builds the binary body that carries one named file: a tag, the name's length as four
 * little-endian bytes, the name, then the content. ler_pedido_transferencia accepts only a plain
 * file name and leaves the content unchecked; corpo_pedido_transferencia writes the same layout
 * without checking the name.
 */
#include "pedido_transferencia.hpp"

#include <algorithm>
#include <cstdint>

#include "unicode.hpp"

namespace ravoqt {

std::variant<PedidoTransferencia, ErroShell> ler_pedido_transferencia(std::string_view corpo) {
    const std::string prefixo =
        "invalid args for command `" + std::string(operacao_guardar_transferencia) + "`: ";
    if (corpo.size() < cabecalho_transferencia || !corpo.starts_with(etiqueta_transferencia)) {
        return ErroShell{prefixo + "not a file's body"};
    }
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(corpo[4 + k])) << (8U * k);
    }
    // The header check above keeps this subtraction from wrapping below zero.
    if (n > corpo.size() - cabecalho_transferencia) return ErroShell{prefixo + "truncated name"};
    const std::string_view nome = corpo.substr(cabecalho_transferencia, n);
    constexpr std::size_t maximo_nome = 255;  // NAME_MAX of the common file systems
    // The limit counts bytes, not characters. Refusing a leading dot also rules out "." and "..",
    // and both kinds of slash are refused on every platform. The name must also come back
    // unchanged from utf8_reparado.
    const bool simples =
        !nome.empty() && nome.size() <= maximo_nome && !nome.starts_with('.') &&
        std::ranges::none_of(nome,
                             [](char c) {
                                 const auto b = static_cast<unsigned char>(c);
                                 return b < 0x20U || b == 0x7FU || c == '/' || c == '\\';
                             }) &&
        utf8_reparado(nome) == nome;
    if (!simples) return ErroShell{prefixo + "not a plain file name"};
    // Whatever follows the name is the content, which may be empty.
    return PedidoTransferencia{std::string(nome),
                               std::string(corpo.substr(cabecalho_transferencia + n))};
}

std::string corpo_pedido_transferencia(std::string_view nome, std::string_view bytes) {
    std::string corpo(etiqueta_transferencia);
    const auto n = static_cast<std::uint32_t>(nome.size());
    for (unsigned k = 0; k < 4; ++k) corpo += static_cast<char>((n >> (8U * k)) & 0xFFU);
    corpo += nome;
    corpo += bytes;
    return corpo;
}

}  // namespace ravoqt
