// The hidden window's first drawing, off screen, at start (see JanelaGtk::aquecer_fora_do_ecra).

#include <gdk/gdkx.h>

#include <algorithm>
#include <string_view>

#include "plataforma/linux/janela_gtk.hpp"
#include "plataforma/linux/sonda.hpp"

namespace ravoqt {

void JanelaGtk::aquecer_fora_do_ecra() {
    gtk_widget_realize(janela_);
    GdkWindow* gdk = gtk_widget_get_window(janela_);
    if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return;
    gdk_window_set_override_redirect(gdk, TRUE);
    gint largura = 0;
    gint altura = 0;
    gtk_window_get_size(GTK_WINDOW(janela_), &largura, &altura);
    // Left of and above the virtual screen's origin: no monitor reaches there.
    gtk_window_move(GTK_WINDOW(janela_), -largura - 1000, -altura - 1000);
    aquecendo_ = true;
    if (auto* sonda = Sonda::ativa()) sonda->registar("aquecimento", {"inicio"});
    gtk_widget_show(janela_);
    prazo_aquecimento_ = g_timeout_add_seconds(
        20,
        [](gpointer dados) -> gboolean {
            auto* self = static_cast<JanelaGtk*>(dados);
            self->prazo_aquecimento_ = 0;
            self->fim_do_aquecimento();
            return G_SOURCE_REMOVE;
        },
        this);
}

void JanelaGtk::desenhar_ensaio(WebKitWebView* vista) {
    if (!aquecendo_) return;
    // Once the page is up (its effects run after its first frames), it draws a sample grid: its
    // first grid costs the engine more than the waiting screen did. A later animation frame
    // runs once the one before has been drawn.
    constexpr std::string_view ensaio =
        "const quadro = () => new Promise((r) => requestAnimationFrame(() => r()));\n"
        "await quadro(); await quadro();\n"
        "window.__RAVOQT__?.receber?.('ravoqt:aquecer', null);\n"
        "await quadro(); await quadro(); await quadro();";
    webkit_web_view_call_async_javascript_function(
        vista, ensaio.data(), static_cast<gssize>(ensaio.size()), nullptr, nullptr, nullptr,
        nullptr,
        [](GObject* fonte, GAsyncResult* resultado, gpointer dados) {
            GError* erro = nullptr;
            JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(fonte), resultado, &erro);
            g_clear_error(&erro);
            if (valor != nullptr) g_object_unref(valor);
            static_cast<JanelaGtk*>(dados)->fim_do_aquecimento();
        },
        this);
}

void JanelaGtk::fim_do_aquecimento() {
    if (!aquecendo_) return;
    aquecendo_ = false;
    if (prazo_aquecimento_ != 0) {
        g_source_remove(prazo_aquecimento_);
        prazo_aquecimento_ = 0;
    }
    gtk_widget_hide(janela_);
    GdkWindow* gdk = gtk_widget_get_window(janela_);
    if (gdk != nullptr) gdk_window_set_override_redirect(gdk, FALSE);
    // Where a first show would have put it: centred on the primary monitor's work area.
    GdkDisplay* ecra = gtk_widget_get_display(janela_);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(ecra);
    if (monitor == nullptr && gdk_display_get_n_monitors(ecra) > 0) {
        monitor = gdk_display_get_monitor(ecra, 0);
    }
    if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        gint largura = 0;
        gint altura = 0;
        gtk_window_get_size(GTK_WINDOW(janela_), &largura, &altura);
        gtk_window_move(GTK_WINDOW(janela_), area.x + std::max(0, (area.width - largura) / 2),
                        area.y + std::max(0, (area.height - altura) / 2));
    }
    if (auto* sonda = Sonda::ativa()) sonda->registar("aquecimento", {"fim"});
}

}  // namespace ravoqt
