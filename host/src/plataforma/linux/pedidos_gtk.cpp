// The translation between WebKitGTK's scheme requests and the portable web server: nothing here
// decides what is served or answered.

#include "plataforma/linux/pedidos_gtk.hpp"

#include <memory>
#include <string>
#include <utility>

#include "plataforma/linux/sonda.hpp"

namespace ravoqt {
namespace {

// A response whose body is `corpo`, taken over without a copy, with every header of `web`.
WebKitURISchemeResponse* resposta(RespostaWeb web) {
    // The string goes to the heap because the GBytes points into its buffer after this function
    // returns, and a short text can sit inside the std::string object itself, so that object must
    // not move. Only `corpo` is moved out; `estado` and `cabecalhos` are still read below.
    auto dono = std::make_unique<std::string>(std::move(web.corpo));
    const auto tamanho = static_cast<gint64>(dono->size());
    GBytes* bytes = g_bytes_new_with_free_func(
        dono->data(), dono->size(),
        [](gpointer dados) { delete static_cast<std::string*>(dados); },  // NOLINT
        dono.get());
    // From here the GBytes deletes the string through the lambda above, so the unique_ptr must let
    // go or it would be deleted twice.
    dono.release();  // NOLINT(bugprone-unused-return-value): owned by the GBytes
    GInputStream* fluxo = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference to the bytes, and the response one to the stream, so the
    // local ones can go at once.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(fluxo, tamanho);
    g_object_unref(fluxo);
    const std::string razao(razao_estado(web.estado));
    webkit_uri_scheme_response_set_status(r, static_cast<guint>(web.estado), razao.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [nome, valor] : web.cabecalhos) {
        // WebKitGTK's set_content_type alone does not reach fetch(): send the header too.
        if (nome == "Content-Type") webkit_uri_scheme_response_set_content_type(r, valor.c_str());
        soup_message_headers_replace(h, nome.c_str(), valor.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(r, h);  // takes the headers
    return r;
}

// The request's body, read up to one byte past the channel's limit (enough to refuse it).
std::string ler_corpo(WebKitURISchemeRequest* pedido) {
    std::string corpo;
    GInputStream* fluxo = webkit_uri_scheme_request_get_http_body(pedido);
    if (fluxo == nullptr) return corpo;
    char bloco[65536];
    // The size is checked between blocks, so the result can pass the limit by up to 65536 bytes.
    while (corpo.size() <= maximo_corpo_ipc) {
        gsize lidos = 0;
        if (!g_input_stream_read_all(fluxo, bloco, sizeof bloco, &lidos, nullptr, nullptr)) break;
        corpo.append(bloco, lidos);
        // A block is filled unless the stream ends: a body of 70000 bytes arrives as 65536 and
        // then 4464, and the short block ends the loop.
        if (lidos < sizeof bloco) break;
    }
    g_object_unref(fluxo);
    return corpo;
}

}  // namespace

void registar_esquemas(WebKitWebContext* contexto, WebKitURISchemeRequestCallback ao_pedido,
                       gpointer dados) {
    // No destroy function is given, so `dados` stays the caller's and must live for as long as
    // requests can arrive.
    webkit_web_context_register_uri_scheme(contexto, "ravoqt", ao_pedido, dados, nullptr);
    webkit_web_context_register_uri_scheme(contexto, "ipc", ao_pedido, dados, nullptr);
    WebKitSecurityManager* seguranca = webkit_web_context_get_security_manager(contexto);
    // The page and the channel are different origins, so the page's fetch() to ipc: is a
    // cross-origin request and needs the scheme to be CORS-enabled.
    for (const char* esquema : {"ravoqt", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(seguranca, esquema);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, esquema);
    }
}

void atender_pedido(WebKitURISchemeRequest* pedido, ServidorWeb& servidor, WebKitWebView* vista) {
    PedidoWeb web;
    const char* metodo = webkit_uri_scheme_request_get_http_method(pedido);
    if (metodo != nullptr) web.metodo = metodo;
    web.endereco = webkit_uri_scheme_request_get_uri(pedido);
    if (servidor.e_do_canal(web.endereco)) {
        web.corpo = ler_corpo(pedido);
        const char* documento = vista != nullptr ? webkit_web_view_get_uri(vista) : nullptr;
        if (webkit_uri_scheme_request_get_web_view(pedido) == vista && documento != nullptr) {
            web.documento = documento;
        }
    }
    // Worked out before `web` is moved away; the callback reads the address from `pedido` instead.
    const bool da_pagina = servidor.e_da_pagina(web.endereco);
    // Keeps the request alive until the answer comes, which may be after this function returns;
    // the callback drops this reference last.
    g_object_ref(pedido);
    servidor.atender(std::move(web), [pedido, da_pagina](RespostaWeb r) {
        if (auto* sonda = da_pagina ? Sonda::ativa() : nullptr) {
            sonda->registar("ficheiro", {webkit_uri_scheme_request_get_uri(pedido),
                                         std::to_string(r.corpo.size())});
        }
        WebKitURISchemeResponse* resposta_gtk = resposta(std::move(r));
        webkit_uri_scheme_request_finish_with_response(pedido, resposta_gtk);
        g_object_unref(resposta_gtk);
        g_object_unref(pedido);
    });
}

}  // namespace ravoqt
