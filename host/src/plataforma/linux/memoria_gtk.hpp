#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ravoqt {

// Has WebKit load the window program's helper into its web processes (extensao_web/, in the
// folder extensao-web beside this program), when it is there. Call before the first web view.
void usar_extensao_web(WebKitWebContext* contexto);

// Giving back the memory of what the window showed. A while after the window hides (the page
// has let go of a closed grid by then), unless it shows again: the web process collects the
// page's heap at once (a hidden page allocates nothing, so the engine itself would not) and hands
// its free memory back to the system, and so does this process (malloc_trim: the listing's items
// and JSON, an entry's script, a copy's body sit in malloc's arenas, the workers' included).
class LibertacaoGtk {
  public:
    LibertacaoGtk(GtkWidget* janela, WebKitWebView* vista);
    // The window was hidden (JanelaGtk::esconder; not the end of the warm-up at start).
    void agendar();
    ~LibertacaoGtk();
    LibertacaoGtk(const LibertacaoGtk&) = delete;
    LibertacaoGtk& operator=(const LibertacaoGtk&) = delete;
    LibertacaoGtk(LibertacaoGtk&&) = delete;
    LibertacaoGtk& operator=(LibertacaoGtk&&) = delete;

  private:
    static void ao_mostrar(GtkWidget* janela, gpointer dados);
    void libertar();

    static constexpr guint espera_ms = 1000;

    GtkWidget* janela_;
    WebKitWebView* vista_;
    guint prazo_ = 0;
};

}  // namespace ravoqt
