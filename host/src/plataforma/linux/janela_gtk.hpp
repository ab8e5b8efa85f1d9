#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <utility>

#include "plataforma/janela.hpp"

namespace ravoqt {

// The window "main": a GtkWindow holding the web view. Calls from worker threads are queued to
// the GTK main loop.
class JanelaGtk final : public Janela {
  public:
    explicit JanelaGtk(GtkWidget* janela);

    void mostrar() override;
    void restaurar() override;
    void focar() override;
    void esconder() override;
    void ao_pedir_fecho(std::function<bool()> tratador) override;
    // Told on the main loop each time `esconder` has hidden the window.
    void ao_esconder(std::function<void()> aviso) { aviso_esconder_ = std::move(aviso); }

    [[nodiscard]] GtkWindow* gtk() const { return GTK_WINDOW(janela_); }
    // The startup id of the start that asked for this window (a later start's), used by the next
    // `focar` to take the foreground and end the launcher's busy cursor.
    void usar_id_arranque(std::string id);

    // The warm-up (aquecimento_gtk.cpp). A window built hidden is mapped once where no screen
    // shows it (off every monitor, and override-redirect, so no window manager places, lists or
    // focuses it) once the page has loaded, and unmapped again after the page's first frames.
    // The web view's first frame is the costly one (the compositor's set-up; seconds with
    // software GL): drawn here, at start, it is not paid by the first grid. Any call that shows
    // or hides the window ends it first.
    void aquecer_fora_do_ecra();
    // While warming up: has the loaded page in `vista` draw a sample grid, then ends the warm-up.
    void desenhar_ensaio(WebKitWebView* vista);
    // Ends the warm-up: unmapped, managed again, centred for its first real show. Idempotent.
    void fim_do_aquecimento();
    [[nodiscard]] bool aquecendo() const { return aquecendo_; }

    JanelaGtk(const JanelaGtk&) = delete;
    JanelaGtk& operator=(const JanelaGtk&) = delete;
    JanelaGtk(JanelaGtk&&) = delete;
    JanelaGtk& operator=(JanelaGtk&&) = delete;
    ~JanelaGtk() override;

  private:
    static void no_ciclo(std::function<void()> tarefa);
    static gboolean ao_fechar(GtkWidget* janela, GdkEvent* evento, gpointer dados);
    // Wayland: a window still without the focus a moment after `focar` is shown anew.
    void vigiar_foco();

    GtkWidget* janela_;
    std::function<bool()> tratador_fecho_;
    std::function<void()> aviso_esconder_;
    std::string id_arranque_;
    bool aquecendo_ = false;
    guint prazo_aquecimento_ = 0;  // the bound on the warm-up, should the page never draw
    guint prazo_foco_ = 0;         // the look at the focus after `focar` (Wayland)
    bool reaparecer_dito_ = false;
    bool aparecida_ = false;  // shown by the last `mostrar`, not yet focused since
};

}  // namespace ravoqt
