/*
 * Wires the desktop services of a Wayland session and chooses, for keys and for the clipboard,
 * between the program's own compositor connection, the desktop portal and GTK. ServicosWayland
 * opens the connection and the portal, derives the portal keyboard from both, and passes raw
 * pointers to the clipboard and keyboard wrappers, which pick their route from what the connection
 * offers. The results are gathered in one Aplicacao. The portal's keyboard session and shortcut
 * are opened on threads of their own, while questions about the window are put to the main loop.
 */
#include "plataforma/linux/wayland/servicos_wayland.hpp"

#include <gdk/gdkwayland.h>

#include <cstdlib>
#include <thread>

#include "atalho.hpp"
#include "bandeja.hpp"
#include "captura.hpp"
#include "definicoes.hpp"
#include "listagem.hpp"
#include "log.hpp"
#include "plataforma/linux/ciclo_principal.hpp"
#include "plataforma/linux/integracao_xdg.hpp"
#include "plataforma/sistema.hpp"

namespace ravoqt {

namespace {

// Our window's handle as the capture compares it: a Wayland client has no global window ids.
constexpr std::int64_t id_nossa_janela = 1;

// How long the read waits for our window to get the focus a read without data control needs
// (shown anew, when the compositor refused it at first: JanelaGtk::focar).
constexpr std::chrono::milliseconds espera_do_foco{1500};

// Null is a normal result here: it means no connection, and the users of the pointer test for it
// before asking what the compositor offers.
std::unique_ptr<LigacaoWayland> ligar_e_dizer() {
    auto ligacao = LigacaoWayland::ligar();
    // Said once, in the log: what this desktop lets the capture do.
    if (!ligacao) {
        escrever_log(
            "wayland: sem ligação própria ao compositor; sem teclas nem clipboard em "
            "segundo plano");
        return ligacao;
    }
    if (!ligacao->tem_teclado_virtual()) {
        escrever_log(
            "wayland: o compositor não oferece teclado virtual; as teclas vão pelo portal "
            "RemoteDesktop, se o ambiente o der");
    }
    if (!ligacao->tem_controlo_dados()) {
        escrever_log(
            "wayland: o compositor não oferece controlo de dados; o clipboard é lido "
            "com a janela em foco");
    }
    return ligacao;
}

// A null `ligacao` counts as having no virtual keyboard, so the portal is still tried. Null comes
// back when the portal keyboard is not needed or cannot exist, and TecladoWayland::enviar accepts
// that.
std::unique_ptr<TecladoPortal> teclado_do_portal(LigacaoWayland* ligacao, LigacaoPortal* portal) {
    if (ligacao != nullptr && ligacao->tem_teclado_virtual()) return nullptr;
    if (portal == nullptr) {
        escrever_log(
            "portal: sem teclas para o programa da frente (sem barramento de sessão); a captura lê "
            "o que já está no clipboard");
        return nullptr;
    }
    // With ~/.local/state as the state folder, the path handed on is
    // ~/.local/state/ravoQT/teclado-portal.token; without a state folder no path is given.
    auto estado = pasta_de_estado();
    return std::make_unique<TecladoPortal>(
        *portal, estado ? std::optional(*estado / "ravoQT" / "teclado-portal.token") : std::nullopt,
        [](std::string_view linha) { escrever_log(linha); });
}

std::string_view desktop_atual() {
    const char* valor = std::getenv("XDG_CURRENT_DESKTOP");  // NOLINT(concurrency-mt-unsafe)
    // An unset variable gives null, which a string_view must not be built from.
    return valor != nullptr ? valor : "";
}

}  // namespace

bool sessao_wayland(GdkDisplay* ecra) { return ecra != nullptr && GDK_IS_WAYLAND_DISPLAY(ecra); }

ClipboardWayland::ClipboardWayland(GtkWindow* janela, LigacaoWayland* ligacao, Shell& shell)
    : janela_(janela), ligacao_(ligacao), shell_(shell) {
    // From here on `gtk_` is the switch between the two routes. When it is empty, `ligacao_` is
    // known to be non-null and to have data control, which is why the other methods use the
    // pointer without testing it.
    if (ligacao_ == nullptr || !ligacao_->tem_controlo_dados()) {
        gtk_.emplace(gtk_widget_get_display(GTK_WIDGET(janela)));
    }
}

std::uint32_t ClipboardWayland::numero_sequencia() {
    if (gtk_) return gtk_->numero_sequencia();
    return ligacao_->numero_sequencia();
}

bool ClipboardWayland::janela_ativa() {
    // The main loop is asked and given one second to answer; no answer counts as not active.
    const auto ativa = no_ciclo_e_esperar<bool>(
        [this] { return gtk_window_is_active(janela_) != 0; }, std::chrono::seconds(1));
    return ativa.value_or(false);
}

std::int64_t ClipboardWayland::janela_da_frente() { return janela_ativa() ? id_nossa_janela : 0; }

std::optional<ConteudoClipboard> ClipboardWayland::ler(std::chrono::milliseconds limite) {
    if (!gtk_) return ligacao_->ler(limite);
    // The focus wait is bounded by `limite` and the read gets the full `limite` again, so a call
    // can take longer than the value passed. The read is tried even when the focus never came.
    if (!janela_ativa()) trazer_com_foco(limite);
    return gtk_->ler(limite);
}

bool ClipboardWayland::esperar_foco(std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    // The window is looked at before the deadline, so a limit of zero still gets one look.
    while (!janela_ativa()) {
        if (std::chrono::steady_clock::now() >= prazo) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for the focus no longer than the smaller of the two limits: 800 ms stays 800 ms, 5 s
// becomes 1500 ms. Without a main window it returns at once.
void ClipboardWayland::trazer_com_foco(std::chrono::milliseconds limite) {
    auto* janela = shell_.janela(rotulo_janela_principal);
    if (janela == nullptr) return;
    janela->mostrar();
    janela->focar();
    (void)esperar_foco(std::min(limite, espera_do_foco));
}

bool TecladoWayland::enviar(std::span<const EventoTecla> eventos) {
    // The virtual keyboard's answer is final: when it reports failure, the portal is not tried as
    // well.
    if (ligacao_ != nullptr && ligacao_->tem_teclado_virtual()) return ligacao_->enviar(eventos);
    return portal_ != nullptr && portal_->enviar(eventos);
}

// Members are initialised in the order the class declares them, not in the order of this list.
// `ligacao_` and `portal_` must stay declared before what takes their pointers, and `app_` after
// the services it is built from. On GNOME `app_` gets the integration wrapped by `gnome_`,
// otherwise the one passed in. A language such as "en-GB" selects the English texts, any other the
// Portuguese ones.
ServicosWayland::ServicosWayland(Estado& estado, Shell& shell, GtkWindow* janela,
                                 Integracao& integracao, std::string_view idioma)
    : ligacao_(ligar_e_dizer()),
      portal_(LigacaoPortal::ligar()),
      teclado_portal_(teclado_do_portal(ligacao_.get(), portal_.get())),
      gnome_(ambiente_gnome(desktop_atual())
                 ? std::make_unique<IntegracaoGnome>(integracao, programa_das_entradas())
                 : nullptr),
      clipboard_(janela, ligacao_.get(), shell),
      teclado_(ligacao_.get(), teclado_portal_.get()),
      textos_atalho_(idioma.starts_with("en") ? textos_atalho_portal_en : textos_atalho_portal_pt),
      app_{.estado = estado,
           .shell = shell,
           .atalhos = atalhos_,
           .bandeja = bandeja_,
           .clipboard = clipboard_,
           .teclado = teclado_,
           .integracao = gnome_ ? *gnome_ : integracao,
           .relogio = relogio_,
           .lancar_fio = lancar_fio_solto(),
           .registar_log = [](std::string_view linha) { escrever_log(linha); },
           .nossa_janela = [] { return std::optional<std::int64_t>(id_nossa_janela); },
           .item_de_caminho = [](const std::string& caminho) { return item_de_caminho(caminho); },
           .textos = textos_bandeja_wayland(idioma)} {
    garantir_icone_da_aplicacao();
    // The desktop may ask the user first: the session opens on a worker, and a capture before
    // it is granted reads what is already on the clipboard.
    if (teclado_portal_) app_.lancar_fio([this] { (void)teclado_portal_->iniciar(); });
    if (portal_) {
        AtalhoPortal::Ouvintes ouvintes{
            // The same capture a press of Super+Z makes under X11.
            .ao_premir = [this] { ao_atalho(app_, acorde_win_z, EstadoTecla::premida); },
            // The label is the desktop's word for the key it gave. Told on the loop, after the
            // start-up's own label.
            .ao_mudar =
                [this](const std::string& gatilho) {
                    // `gatilho` is copied into the task because the task runs later, when the
                    // reference may no longer be valid.
                    agendar_no_ciclo([this, gatilho] {
                        anunciar_atalho(app_, gatilho);
                        (void)bandeja_.mudar_texto(id_de(EntradaBandeja::winz),
                                                   std::string(textos_atalho_.entrada) + gatilho);
                    });
                },
        };
        atalho_portal_ = std::make_unique<AtalhoPortal>(
            *portal_, std::string(textos_atalho_.descricao),
            [](std::string_view linha) { escrever_log(linha); }, std::move(ouvintes));
        // Started only after `atalho_portal_` is assigned, since the worker reads that member.
        app_.lancar_fio([this] { (void)atalho_portal_->ligar(); });
    }
}

}  // namespace ravoqt
