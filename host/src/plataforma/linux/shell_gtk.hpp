#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "canal_comandos.hpp"
#include "definicoes.hpp"
#include "plataforma/janela.hpp"
#include "servidor_web.hpp"

namespace ravoqt {

class ShellGtk;

// The window "main": a GtkWindow holding the web view. Calls from worker threads are queued to
// the GTK main loop.
class JanelaGtk final : public Janela {
  public:
    JanelaGtk(ShellGtk& shell, GtkWidget* janela);

    void mostrar() override;
    void restaurar() override;
    void focar() override;
    void esconder() override;
    void ao_pedir_fecho(std::function<bool()> tratador) override;

    [[nodiscard]] GtkWindow* gtk() const { return GTK_WINDOW(janela_); }
    // The startup id of the start that asked for this window (a later start's), used by the next
    // `focar` to take the foreground and end the launcher's busy cursor.
    void usar_id_arranque(std::string id);

    // A window built hidden is mapped once where no screen shows it (off every monitor, and
    // override-redirect, so no window manager places, lists or focuses it) once the page has
    // loaded, and unmapped again after the page's first frames. The web view's first frame is the
    // costly one (the compositor's set-up; seconds with software GL): drawn here, at start, it
    // is not paid by the first grid. Any call that shows or hides the window ends it first.
    void aquecer_fora_do_ecra();
    // Ends the warm-up: unmapped, managed again, centred for its first real show. Idempotent.
    void fim_do_aquecimento();
    [[nodiscard]] bool aquecendo() const { return aquecendo_; }

    JanelaGtk(const JanelaGtk&) = delete;
    JanelaGtk& operator=(const JanelaGtk&) = delete;
    JanelaGtk(JanelaGtk&&) = delete;
    JanelaGtk& operator=(JanelaGtk&&) = delete;
    ~JanelaGtk() override;

  private:
    void no_ciclo(std::function<void()> tarefa);
    static gboolean ao_fechar(GtkWidget* janela, GdkEvent* evento, gpointer dados);

    ShellGtk& shell_;
    GtkWidget* janela_;
    std::function<bool()> tratador_fecho_;
    std::string id_arranque_;
    bool aquecendo_ = false;
    guint prazo_aquecimento_ = 0;  // the bound on the warm-up, should the page never draw
};

// The window shell on GTK3 and WebKitGTK 4.1: the window, the page served from memory under
// ravoqt://localhost/, the command channel ipc://localhost/<command> (both answered by
// ServidorWeb) and events delivered through the bridge's receiver. Create it on the main thread
// after gtk_init; it lives until the program ends.
class ShellGtk final : public Shell {
  public:
    explicit ShellGtk(Estado& estado);
    ~ShellGtk() override;
    ShellGtk(const ShellGtk&) = delete;
    ShellGtk& operator=(const ShellGtk&) = delete;
    ShellGtk(ShellGtk&&) = delete;
    ShellGtk& operator=(ShellGtk&&) = delete;

    // Where the shell operations are opened to the page; set them before `construir`.
    Operacoes& operacoes() { return servidor_; }

    // Create the window from its settings (hidden unless they say otherwise) and start loading the
    // page. The failure's description when the window cannot be built.
    std::optional<std::string> construir(const DefinicoesJanela& definicoes);

    // Run the main loop until `sair`; yields the exit code.
    int correr();

    Janela* janela(std::string_view rotulo) override;
    void emitir(std::string_view evento, std::string payload_json) override;
    void no_ciclo(std::function<void()> tarefa) override;
    void sair(int codigo) override;

    [[nodiscard]] WebKitWebView* vista() const { return vista_; }

  private:
    static void ao_pedido(WebKitURISchemeRequest* pedido, gpointer dados);
    void atender(WebKitURISchemeRequest* pedido);
    static void ao_carregar(WebKitWebView* vista, WebKitLoadEvent evento, gpointer dados);
    static gboolean ao_decidir(WebKitWebView* vista, WebKitPolicyDecision* decisao,
                               WebKitPolicyDecisionType tipo, gpointer dados);
    static gboolean ao_menu(WebKitWebView* vista, WebKitContextMenu* menu, GdkEvent* evento,
                            WebKitHitTestResult* alvo, gpointer dados);
    static void ao_cair(WebKitWebView* vista, WebKitWebProcessTerminationReason razao,
                        gpointer dados);
    static gboolean ao_sinal_sonda(gpointer dados);

    ServidorWeb servidor_;
    std::string rotulo_;
    std::unique_ptr<JanelaGtk> janela_;
    WebKitWebView* vista_ = nullptr;  // owned by the window
    GMainLoop* ciclo_ = nullptr;
    int codigo_saida_ = 0;
    bool aquecer_ao_carregar_ = false;  // see JanelaGtk::aquecer_fora_do_ecra
    bool a_sair_ = false;
};

}  // namespace ravoqt
