#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "aplicacao.hpp"
#include "plataforma/integracao.hpp"
#include "plataforma/linux/bandeja_indicador.hpp"
#include "plataforma/linux/clipboard_x11.hpp"
#include "plataforma/linux/servicos_x11.hpp"
#include "plataforma/linux/wayland/atalho_gnome.hpp"
#include "plataforma/linux/wayland/ligacao_wayland.hpp"
#include "plataforma/linux/wayland/portal/atalho_portal.hpp"
#include "plataforma/linux/wayland/portal/ligacao_portal.hpp"
#include "plataforma/linux/wayland/portal/teclado_portal.hpp"

namespace ravoqt {

// The tray's words in a Wayland session: no program may take a key for itself there, so the
// shortcut is the one the desktop runs `ravoqt --capturar` with.
inline constexpr TextosBandeja textos_bandeja_wayland_pt{
    .abrir = "Abrir o ravoQT",
    .instalar = "Pôr no botão direito do gestor de ficheiros e no arranque",
    .remover = "Remover do botão direito e do arranque",
    .winz_obtido = "Atalho: o do ambiente (ravoqt --capturar)",
    .winz_pedir = "Atalho: o do ambiente (ravoqt --capturar)",
    .sair = "Sair",
    .dica_win_z = "atalho do ambiente (ravoqt --capturar)",
};
inline constexpr TextosBandeja textos_bandeja_wayland_en{
    .abrir = "Open ravoQT",
    .instalar = "Add to the file manager's right-click menu and to startup",
    .remover = "Remove from the right-click menu and from startup",
    .winz_obtido = "Shortcut: the desktop's (ravoqt --capturar)",
    .winz_pedir = "Shortcut: the desktop's (ravoqt --capturar)",
    .sair = "Quit",
    .dica_win_z = "the desktop's shortcut (ravoqt --capturar)",
};

constexpr const TextosBandeja& textos_bandeja_wayland(std::string_view idioma) {
    return idioma.starts_with("en") ? textos_bandeja_wayland_en : textos_bandeja_wayland_pt;
}

// Where the desktop bound the shortcut through its portal: the tray's shortcut entry says which
// key it gave, and the desktop's settings name what it does.
struct TextosAtalhoPortal {
    std::string_view entrada;    // followed by the key
    std::string_view descricao;  // shown in the desktop's shortcut settings
};
inline constexpr TextosAtalhoPortal textos_atalho_portal_pt{"Atalho: ",
                                                            "Capturar a seleção no ravoQT"};
inline constexpr TextosAtalhoPortal textos_atalho_portal_en{"Shortcut: ",
                                                            "Capture the selection in ravoQT"};

// Wayland lets no client grab a key for the whole desktop: the desktop's own shortcut runs
// `ravoqt --capturar`, which reaches the running instance as a press would. This service holds
// every chord in name only, so the Win+Z watcher has nothing to wait for.
class AtalhosWayland final : public ServicoAtalhos {
  public:
    bool registado(const Acorde& /*acorde*/) override { return true; }
    Resultado<> registar(const Acorde& /*acorde*/) override { return {}; }
    Resultado<> desregistar(const Acorde& /*acorde*/) override { return {}; }
    void ao_evento(Receptor /*receptor*/) override {}
};

// The clipboard of a Wayland session. With data control (wlroots, KWin) it is watched and read
// on our own connection without focus. Without it (GNOME) a client reads the clipboard only
// while it has the keyboard focus: our window is shown and focused first, then GTK reads.
// "The window in front" is only ever ours or not: 1 while our window is active, else 0.
class ClipboardWayland final : public Clipboard {
  public:
    ClipboardWayland(GtkWindow* janela, LigacaoWayland* ligacao, Shell& shell);

    std::uint32_t numero_sequencia() override;
    std::int64_t janela_da_frente() override;
    std::optional<ConteudoClipboard> ler(std::chrono::milliseconds limite) override;

  private:
    bool janela_ativa();
    // Whether our window became active within `limite`.
    bool esperar_foco(std::chrono::milliseconds limite);
    // Our window shown and focused, for a read that needs the focus.
    void trazer_com_foco(std::chrono::milliseconds limite);

    GtkWindow* janela_;
    LigacaoWayland* ligacao_;
    Shell& shell_;
    std::optional<ClipboardX11> gtk_;
};

// Keys through the virtual keyboard where the compositor offers one (wlroots), else through the
// desktop's RemoteDesktop portal (GNOME, KDE) once it granted the keyboard; none otherwise (the
// capture then reads what is already on the clipboard).
class TecladoWayland final : public Teclado {
  public:
    TecladoWayland(LigacaoWayland* ligacao, TecladoPortal* portal)
        : ligacao_(ligacao), portal_(portal) {}
    bool enviar(std::span<const EventoTecla> eventos) override;

  private:
    LigacaoWayland* ligacao_;
    TecladoPortal* portal_;
};

// The desktop services of a Wayland session, as ServicosX11 is for X11. Created on the main loop
// once the window "main" exists; it lives until the program ends.
class ServicosWayland {
  public:
    ServicosWayland(Estado& estado, Shell& shell, GtkWindow* janela, Integracao& integracao,
                    std::string_view idioma);
    ServicosWayland(const ServicosWayland&) = delete;
    ServicosWayland& operator=(const ServicosWayland&) = delete;

    Aplicacao& aplicacao() { return app_; }

  private:
    std::unique_ptr<LigacaoWayland> ligacao_;
    std::unique_ptr<LigacaoPortal> portal_;
    // Only where the compositor offers no virtual keyboard.
    std::unique_ptr<TecladoPortal> teclado_portal_;
    TextosAtalhoPortal textos_atalho_;
    std::unique_ptr<AtalhoPortal> atalho_portal_;
    // On GNOME the installation also writes the desktop's own shortcut for the capture.
    std::unique_ptr<IntegracaoGnome> gnome_;
    AtalhosWayland atalhos_;
    ClipboardWayland clipboard_;
    TecladoWayland teclado_;
    BandejaIndicador bandeja_;
    RelogioX11 relogio_;
    Aplicacao app_;
};

// Whether GTK runs on a Wayland compositor.
bool sessao_wayland(GdkDisplay* ecra);

}  // namespace ravoqt
