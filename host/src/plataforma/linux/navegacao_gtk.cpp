#include "plataforma/linux/navegacao_gtk.hpp"

#include <string>
#include <string_view>

namespace ravoqt {
namespace {

gboolean ao_decidir(WebKitWebView* vista, WebKitPolicyDecision* decisao,
                    WebKitPolicyDecisionType tipo, gpointer dados) {
    if (tipo != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        tipo != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* navegacao = WEBKIT_NAVIGATION_POLICY_DECISION(decisao);
    WebKitNavigationAction* acao =
        webkit_navigation_policy_decision_get_navigation_action(navegacao);
    WebKitURIRequest* pedido = webkit_navigation_action_get_request(acao);
    const std::string_view uri = webkit_uri_request_get_uri(pedido);
    const auto* servidor = static_cast<const ServidorWeb*>(dados);
    if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && servidor->e_da_pagina(uri)) {
        return FALSE;
    }
    // The window shows our page only. A link the user follows to the web opens in the browser.
    webkit_policy_decision_ignore(decisao);
    if (webkit_navigation_action_is_user_gesture(acao) &&
        (uri.starts_with("https://") || uri.starts_with("http://"))) {
        GtkWidget* topo = gtk_widget_get_toplevel(GTK_WIDGET(vista));
        GtkWindow* janela = GTK_IS_WINDOW(topo) ? GTK_WINDOW(topo) : nullptr;
        gtk_show_uri_on_window(janela, std::string(uri).c_str(), GDK_CURRENT_TIME, nullptr);
    }
    return TRUE;
}

gboolean ao_menu(WebKitWebView* /*vista*/, WebKitContextMenu* /*menu*/, GdkEvent* /*evento*/,
                 WebKitHitTestResult* alvo, gpointer /*dados*/) {
    // Browser entries (reload, back, open link) make no sense in an app window; cut, copy and
    // paste in text fields stay.
    return webkit_hit_test_result_context_is_editable(alvo) ? FALSE : TRUE;
}

}  // namespace

void limitar_navegacao(WebKitWebView* vista, const ServidorWeb& servidor) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): GLib's user data is not const
    g_signal_connect(vista, "decide-policy", G_CALLBACK(ao_decidir),
                     const_cast<ServidorWeb*>(&servidor));
    g_signal_connect(vista, "context-menu", G_CALLBACK(ao_menu), nullptr);
}

}  // namespace ravoqt
