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
#include "plataforma/linux/janela_gtk.hpp"
#include "plataforma/linux/memoria_gtk.hpp"
#include "servidor_web.hpp"

namespace ravoqt {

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
    static void ao_carregar(WebKitWebView* vista, WebKitLoadEvent evento, gpointer dados);

    ServidorWeb servidor_;
    std::string rotulo_;
    std::unique_ptr<JanelaGtk> janela_;
    std::unique_ptr<LibertacaoGtk> libertacao_;  // see memoria_gtk.hpp
    WebKitWebView* vista_ = nullptr;             // owned by the window
    GMainLoop* ciclo_ = nullptr;
    int codigo_saida_ = 0;
    bool aquecer_ao_carregar_ = false;  // see JanelaGtk::aquecer_fora_do_ecra
    bool a_sair_ = false;
};

}  // namespace ravoqt
