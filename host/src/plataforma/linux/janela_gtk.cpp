#include "plataforma/linux/janela_gtk.hpp"

#include <gdk/gdkx.h>

#include <utility>

#include "plataforma/linux/ciclo_principal.hpp"

namespace ravoqt {

JanelaGtk::JanelaGtk(GtkWidget* janela) : janela_(janela) {
    g_signal_connect(janela_, "delete-event", G_CALLBACK(ao_fechar), this);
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
}

void JanelaGtk::mostrar() {
    no_ciclo([this] {
        fim_do_aquecimento();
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
    });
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
