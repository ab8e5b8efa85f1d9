/*
 * Reloads a web view whose web process has ended, limiting how often.
 */
#include "plataforma/linux/recarga_gtk.hpp"

namespace ravoqt {
namespace {

void ao_cair(WebKitWebView* vista, WebKitWebProcessTerminationReason /*razao*/,
             gpointer /*dados*/) {
    static gint64 ultima = 0;
    const gint64 agora = g_get_monotonic_time();
    // After a reload at 100 s, an end at 105 s is ignored and one at 110 s reloads.
    if (ultima != 0 && agora - ultima < gint64{10} * G_USEC_PER_SEC) return;
    ultima = agora;
    webkit_web_view_reload(vista);
}

}  // namespace

void recarregar_ao_cair(WebKitWebView* vista) {
    g_signal_connect(vista, "web-process-terminated", G_CALLBACK(ao_cair), nullptr);
}

}  // namespace ravoqt
