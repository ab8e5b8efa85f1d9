#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "canal_comandos.hpp"
#include "plataforma/clipboard.hpp"

namespace ravoqt {

// What a copy in the page puts on the system clipboard: the tab-separated text and, when the
// copy has one, the HTML table, each exactly as the page's copy formatter made it.
struct PedidoCopia {
    std::string texto;
    std::optional<std::string> html;

    bool operator==(const PedidoCopia&) const = default;
};

// The window-shell operation that writes a copy natively, bypassing the engine's clipboard
// (which re-serialises the HTML and, in WebKitGTK, is slow for large tables).
inline constexpr std::string_view operacao_escrever_clipboard = "shell/area_transferencia/escrever";

// The operation's body is binary, not JSON: a copy of a whole listing is megabytes, and neither
// side should spend time escaping and unescaping it. Little-endian:
//
//   4 bytes   the tag "RQC1"
//   4 bytes   n, the text's length in bytes
//   4 bytes   m, the HTML's length in bytes, or 0xFFFFFFFF for a copy without HTML
//   n bytes   the text, UTF-8
//   m bytes   the HTML, UTF-8 (absent when there is none)
//
// and nothing after. The page builds it in page/ui/ponte.ts (corpoCopia).
inline constexpr std::string_view etiqueta_copia = "RQC1";
inline constexpr std::size_t cabecalho_copia = 12;
inline constexpr std::uint32_t sem_html_copia = 0xFFFFFFFFU;
// The most a copy's body may hold, as the command channel's own cap.
inline constexpr std::size_t maximo_copia = std::size_t{64} << 20U;

// Reads the body above; the shell's own error (a truncated or overlong body, lengths that do
// not add up, text that is not well-formed UTF-8, a body over the cap) for anything else.
std::variant<PedidoCopia, ErroShell> ler_pedido_copia(std::string_view corpo);

// The body above for a copy: what the page sends, built here for tests and tools.
std::string corpo_pedido_copia(std::string_view texto, const std::optional<std::string>& html);

// Registers operacao_escrever_clipboard among the page's operations. It runs where the page's
// call is taken (the event loop): the body is read (a bad one is the shell's own error, and
// nothing is written), then written through `escrita`, answering null, or rejecting with the
// writer's failure. `escrita` must outlive the operations.
void registar_escrita_clipboard(Operacoes& operacoes, EscritaClipboard& escrita);

}  // namespace ravoqt
