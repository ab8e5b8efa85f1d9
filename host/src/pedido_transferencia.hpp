#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "canal_comandos.hpp"

namespace ravoqt {

// A file the page offers for download (an exported workbook), for the host to save where the
// user's downloads go: the name the page gave it and its bytes.
struct PedidoTransferencia {
    std::string nome;
    std::string bytes;

    bool operator==(const PedidoTransferencia&) const = default;
};

// The window-shell operation that saves it. It answers {"caminho": the file written} once the
// whole file is on disk, and rejects with the reason when it could not be written.
inline constexpr std::string_view operacao_guardar_transferencia = "shell/transferencias/guardar";

// Its body, binary as the copy's: little-endian
//
//   4 bytes   the tag "RQF1"
//   4 bytes   n, the name's length in bytes
//   n bytes   the file name, UTF-8
//   the rest  the file's bytes
//
// The page builds it in page/ui/ponte.ts (corpoTransferencia).
inline constexpr std::string_view etiqueta_transferencia = "RQF1";
inline constexpr std::size_t cabecalho_transferencia = 8;

// Reads the body above; the shell's own error for anything else. The name must be one plain file
// name: well-formed UTF-8 of at most 255 bytes, without "/", control characters or a leading
// dot, so that it can neither reach another folder nor hide the file.
std::variant<PedidoTransferencia, ErroShell> ler_pedido_transferencia(std::string_view corpo);

// The body above, built here for tests.
std::string corpo_pedido_transferencia(std::string_view nome, std::string_view bytes);

}  // namespace ravoqt
