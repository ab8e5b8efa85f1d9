#include "plataforma/linux/janela_gtk.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <utility>

#include "log.hpp"
#include "plataforma/linux/ciclo_principal.hpp"

namespace ravoqt {

JanelaGtk::JanelaGtk(GtkWidget* janela) : janela_(janela) {
    g_signal_connect(janela_, "delete-event", G_CALLBACK(ao_fechar), this);
    // The focus arrived: nothing left for vigiar_foco to do (the user may move on at once).
    g_signal_connect(
        janela_, "notify::is-active",
        G_CALLBACK(+[](GtkWindow* janela, GParamSpec* /*propriedade*/, gpointer dados) {
            auto* self = static_cast<JanelaGtk*>(dados);
            if (gtk_window_is_active(janela) != 0 && self->prazo_foco_ != 0) {
                g_source_remove(self->prazo_foco_);
                self->prazo_foco_ = 0;
            }
        }),
        this);
}

void JanelaGtk::no_ciclo(std::function<void()> tarefa) {
    if (no_ciclo_principal()) {
        tarefa();
    } else {
        agendar_no_ciclo(std::move(tarefa));
    }
}

JanelaGtk::~JanelaGtk() {
    if (prazo_aquecimento_ != 0) g_source_remove(prazo_aquecimento_);
    if (prazo_foco_ != 0) g_source_remove(prazo_foco_);
}

void JanelaGtk::mostrar() {
    no_ciclo([this] {
        fim_do_aquecimento();
        // A window that appears now gets the focus as any new window does; only one already on
        // screen may be refused it (vigiar_foco).
        aparecida_ = gtk_widget_get_visible(janela_) == 0;
        gtk_widget_show(janela_);
    });
}

void JanelaGtk::restaurar() {
    no_ciclo([this] {
        fim_do_aquecimento();
        gtk_window_deiconify(GTK_WINDOW(janela_));
    });
}

void JanelaGtk::focar() {
    no_ciclo([this] {
        fim_do_aquecimento();
        auto* janela = GTK_WINDOW(janela_);
        if (!id_arranque_.empty()) {
            // The later start's id carries the time of the user's action, which is what lets a
            // window manager with focus-stealing prevention hand us the foreground.
            const std::string id = std::exchange(id_arranque_, {});
            gtk_window_set_startup_id(janela, id.c_str());
            gdk_notify_startup_complete_with_id(id.c_str());
        }
        guint32 instante = GDK_CURRENT_TIME;
        GdkWindow* gdk = gtk_widget_get_window(janela_);
        if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) instante = gdk_x11_get_server_time(gdk);
        gtk_window_present_with_time(janela, instante);
        const bool aparecida = std::exchange(aparecida_, false);
        if (gdk != nullptr && GDK_IS_WAYLAND_WINDOW(gdk) && !aparecida) vigiar_foco();
    });
}

// A Wayland compositor that prevents focus stealing (Mutter, Sway) refuses the focus to a window
// already on screen unless the request carries an activation token it trusts (one from the
// desktop's own shortcut or launcher), and only marks it as wanting attention; a window that
// appears anew still gets the focus. So a window that was on screen and is still without the
// focus a moment later is hidden and shown again. Said once in the log, since the window blinks.
void JanelaGtk::vigiar_foco() {
    constexpr guint espera_ms = 400;
    if (prazo_foco_ != 0) g_source_remove(prazo_foco_);
    prazo_foco_ = 0;
    if (gtk_window_is_active(GTK_WINDOW(janela_)) != 0) return;
    prazo_foco_ = g_timeout_add(
        espera_ms,
        [](gpointer dados) -> gboolean {
            auto* self = static_cast<JanelaGtk*>(dados);
            self->prazo_foco_ = 0;
            auto* janela = GTK_WINDOW(self->janela_);
            if (gtk_widget_get_visible(self->janela_) == 0) return G_SOURCE_REMOVE;
            if (!std::exchange(self->reaparecer_dito_, true)) {
                escrever_log(
                    "wayland: o ambiente não deu o foco à janela já aberta; a janela é escondida "
                    "e mostrada de novo para o receber");
            }
            gtk_widget_hide(self->janela_);
            gtk_widget_show(self->janela_);
            gtk_window_present(janela);
            return G_SOURCE_REMOVE;
        },
        this);
}

void JanelaGtk::esconder() {
    no_ciclo([this] {
        fim_do_aquecimento();
        gtk_widget_hide(janela_);
        if (aviso_esconder_) aviso_esconder_();
    });
}

void JanelaGtk::ao_pedir_fecho(std::function<bool()> tratador) {
    no_ciclo([this, tratador = std::move(tratador)]() mutable {
        tratador_fecho_ = std::move(tratador);
    });
}

void JanelaGtk::usar_id_arranque(std::string id) {
    no_ciclo([this, id = std::move(id)]() mutable { id_arranque_ = std::move(id); });
}

gboolean JanelaGtk::ao_fechar(GtkWidget* janela, GdkEvent* /*evento*/, gpointer dados) {
    auto* self = static_cast<JanelaGtk*>(dados);
    if (self->tratador_fecho_) return self->tratador_fecho_() ? TRUE : FALSE;
    // Without a handler the window is still never destroyed while the program runs.
    gtk_widget_hide(janela);
    return TRUE;
}

}  // namespace ravoqt
