/*
 * Connects the probe to the web server's answers and to scripts run in the web view. Answers are
 * recorded as the server's observer reports them. A script takes a longer path: the signal wakes
 * the GLib main loop, ao_sinal reads the file and starts the call, and a callback records the
 * outcome later.
 */
#include "plataforma/linux/sonda_gtk.hpp"

#include <glib-unix.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "plataforma/linux/sonda.hpp"
#include "ravoqt_ganchos.hpp"

namespace ravoqt {
namespace {

// GLib calls this from the main loop, not inside the signal handler, so reading files and
// allocating are allowed here. Returning G_SOURCE_CONTINUE keeps it installed for the next signal.
gboolean ao_sinal(gpointer dados) {
#if RAVOQT_GANCHOS_TESTE
    auto* vista = static_cast<WebKitWebView*>(dados);
    auto* sonda = Sonda::ativa();
    if (sonda == nullptr) return G_SOURCE_CONTINUE;
    std::ifstream entrada(sonda->ficheiro().string() + ".js", std::ios::binary);
    const std::string corpo((std::istreambuf_iterator<char>(entrada)),
                            std::istreambuf_iterator<char>());
    webkit_web_view_call_async_javascript_function(
        vista, corpo.c_str(), static_cast<gssize>(corpo.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* fonte, GAsyncResult* resultado, gpointer /*dados*/) {
            auto* sonda = Sonda::ativa();
            GError* erro = nullptr;
            JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(fonte), resultado, &erro);
            if (valor == nullptr) {
                sonda->registar("erro", {erro != nullptr ? erro->message : "?"});
                g_clear_error(&erro);
                return;
            }
            char* json = jsc_value_to_json(valor, 0);
            // A script that returns undefined has no JSON form, so the null pointer is recorded as
            // the word "undefined".
            sonda->registar("resultado", {json != nullptr ? json : "undefined"});
            g_free(json);
            g_object_unref(valor);
        },
        nullptr);
#else
    (void)dados;
#endif
    return G_SOURCE_CONTINUE;
}

}  // namespace

void sondar_respostas(ServidorWeb& servidor) {
    auto* sonda = Sonda::ativa();
    if (sonda == nullptr) return;
    servidor.observar([sonda](std::string_view comando, const RespostaWeb& r) {
        const bool binaria = r.cabecalho("Content-Type") == "application/octet-stream";
        // The temporary strings outlive the views only until registar returns, which suffices
        // because it copies them into its line. A binary body of 2048 bytes is recorded as "<2048
        // bytes>".
        sonda->registar("resposta",
                        {std::string(comando), std::to_string(r.estado),
                         binaria ? "<" + std::to_string(r.corpo.size()) + " bytes>" : r.corpo});
    });
}

void sondar_scripts(WebKitWebView* vista) {
    if (RAVOQT_GANCHOS_TESTE && Sonda::ativa() != nullptr) {
        g_unix_signal_add(SIGUSR1, ao_sinal, vista);
    }
}

}  // namespace ravoqt
