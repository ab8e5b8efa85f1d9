#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/linux/wayland/portal/ligacao_portal.hpp"

namespace ravoqt {

// The shortcut's id towards the portal, and the triggers proposed, in the order tried: Super+Z,
// then the fallback chord (in the portal's shortcut notation).
inline constexpr const char* id_atalho_portal = "capturar";
inline constexpr const char* gatilho_win_z = "LOGO+z";
inline constexpr const char* gatilho_reserva = "CTRL+SHIFT+ALT+c";

// The trigger the desktop reports for our shortcut in a list of shortcuts (a(sa{sv})); nothing
// when the list does not name it, empty when it names it with no key.
std::optional<std::string> gatilho_na_lista(GVariant* atalhos);

// The capture's shortcut bound through the desktop's GlobalShortcuts portal (KDE Plasma, GNOME 48
// and later). The desktop decides the key and may let the user change it: what counts is the
// trigger it reports, not the one proposed.
class AtalhoPortal {
  public:
    struct Ouvintes {
        // A press of the shortcut, on the main loop.
        std::function<void()> ao_premir;
        // The trigger the desktop reports, at binding and whenever the user changes it; any
        // thread.
        std::function<void(const std::string&)> ao_mudar;
    };

    AtalhoPortal(LigacaoPortal& portal, std::string descricao,
                 std::function<void(std::string_view)> registar_log, Ouvintes ouvintes);
    ~AtalhoPortal();
    AtalhoPortal(const AtalhoPortal&) = delete;
    AtalhoPortal& operator=(const AtalhoPortal&) = delete;

    // Binds Super+Z, else the fallback chord; the trigger the desktop bound, told to ao_mudar
    // too. Nothing, with one line in the log, when the desktop has no such portal or bound no
    // key. Waits for the desktop (which may ask the user), so it runs on a worker.
    std::optional<std::string> ligar();

  private:
    // One session proposing `gatilho`; the trigger the desktop bound (empty: none).
    Resultado<std::string> tentar(const char* token_sessao, const char* gatilho);
    GVariant* lista(const char* gatilho) const;
    // Ends a session that bound nothing; its signals no longer count.
    void largar(const std::string& sessao);
    static void ao_sinal(GDBusConnection* barramento, const char* emissor, const char* caminho,
                         const char* interface, const char* sinal, GVariant* parametros,
                         gpointer dados);

    LigacaoPortal& portal_;
    std::string descricao_;
    std::function<void(std::string_view)> registar_log_;
    Ouvintes ouvintes_;
    std::mutex trinco_;
    std::string sessao_;
    guint subscricao_ = 0;
};

}  // namespace ravoqt
