#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "canal_comandos.hpp"

namespace ravoqt {

// What the window shell answers to its web view, decided without the web view: the page's files
// served from memory and the command channel. The shell only moves requests and responses
// between its engine and these functions, so every status, header and body is decided (and
// tested) here.

// Where the page and the command channel live for one engine.
struct OrigensWeb {
    std::string_view pagina;  // the page's origin, no trailing slash: "http://ravoqt.localhost"
    std::string_view ipc;     // the channel's prefix, with the slash: "http://ipc.localhost/"
};
// WebView2 reaches custom origins through plain http on the reserved .localhost domain.
inline constexpr OrigensWeb origens_webview2{"http://ravoqt.localhost", "http://ipc.localhost/"};

// Command arguments are small JSON objects; a body larger than this is refused unread.
inline constexpr std::size_t maximo_corpo_ipc = std::size_t{64} << 20U;

struct RespostaWeb {
    int estado = 200;
    // Every header to send, Content-Type first (set explicitly: some engines ignore a bare MIME).
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::string corpo;

    // The value of header `nome` (case-insensitive), if present.
    std::optional<std::string> cabecalho(std::string_view nome) const;
};

// The reason phrase of the statuses this module uses ("OK", "Not Found", ...).
std::string_view razao_estado(int estado);

// One file of the page: its Content-Type and its bytes, already decompressed.
struct FicheiroPagina {
    std::string tipo;
    std::string dados;
};
// Finds the file served at an address path ("/", "/assets/x.js"); nothing when there is none or
// its embedded data is damaged.
using ProcurarFicheiro = std::function<std::optional<FicheiroPagina>(std::string_view caminho)>;

// The address path of `endereco` when it lies under `prefixo`: what follows the prefix (with a
// leading slash kept when `prefixo` ends before it), query and fragment cut. Nothing otherwise.
std::optional<std::string> caminho_sob(std::string_view endereco, std::string_view prefixo);

// A request for one of the page's files. Only GET and HEAD read; the entry document carries the
// content security policy.
RespostaWeb servir_pagina(std::string_view metodo, std::string_view endereco,
                          const OrigensWeb& origens, const ProcurarFicheiro& procurar);

// A request on the command channel, before its body is read.
struct PedidoIpc {
    std::string_view metodo;
    std::string_view endereco;
    // The body's size as far as it was read: a reader stops after maximo_corpo_ipc + 1 bytes.
    std::size_t tamanho_corpo = 0;
    // The request comes from our page in our view (not from a page navigated elsewhere).
    bool da_nossa_pagina = true;
};

// Either the answer to give at once (preflight, wrong method, not granted, too large, foreign
// origin) or the name of the command to run.
std::variant<RespostaWeb, std::string> avaliar_ipc(const PedidoIpc& pedido,
                                                   const OrigensWeb& origens);

// The channel's answer to a command's outcome: 200 JSON or octet-stream, 400 with the text.
RespostaWeb resposta_ipc(const Resposta& resposta, const OrigensWeb& origens);

}  // namespace ravoqt
