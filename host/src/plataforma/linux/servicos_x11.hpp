#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "aplicacao.hpp"
#include "plataforma/integracao.hpp"
#include "plataforma/linux/atalhos_x11.hpp"
#include "plataforma/linux/bandeja_indicador.hpp"
#include "plataforma/linux/clipboard_x11.hpp"
#include "plataforma/linux/teclado_xtest.hpp"
#include "plataforma/relogio.hpp"

namespace ravoqt {

// The system clock, except that a test build (RAVOQT_GANCHOS_TESTE) lets a test shorten the Win+Z
// watcher's 30-second pause with the environment variable RAVOQT_TESTE_VIGIA_MS (off unless set).
class RelogioX11 final : public Relogio {
  public:
    RelogioX11();
    void dormir(std::chrono::milliseconds duracao) override;
    std::chrono::system_clock::time_point agora() override;

  private:
    std::optional<std::chrono::milliseconds> vigia_;
};

// The application's icon for the window and the tray, drawn when nothing else set one.
void garantir_icone_da_aplicacao();

// The desktop services of the Linux host (global shortcut, capture, tray, file-manager
// integration) wired into the application. Create it on the main loop once the window "main"
// exists; it lives until the program ends.
class ServicosX11 {
  public:
    ServicosX11(Estado& estado, Shell& shell, GtkWindow* janela, Integracao& integracao,
                const TextosBandeja& textos);
    ServicosX11(const ServicosX11&) = delete;
    ServicosX11& operator=(const ServicosX11&) = delete;

    Aplicacao& aplicacao() { return app_; }

  private:
    std::optional<std::int64_t> id_da_janela();

    GtkWindow* janela_;
    std::atomic<std::int64_t> id_janela_{0};
    AtalhosX11 atalhos_;
    ClipboardX11 clipboard_;
    TecladoXTest teclado_;
    BandejaIndicador bandeja_;
    RelogioX11 relogio_;
    Aplicacao app_;
};

}  // namespace ravoqt
