#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ponte.hpp"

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

// The arguments `{"texto": string, "html": string or null}` (a missing "html" counts as null);
// the shell's own error for anything else.
std::variant<PedidoCopia, ErroShell> ler_pedido_copia(std::string_view argumentos_json);

}  // namespace ravoqt
