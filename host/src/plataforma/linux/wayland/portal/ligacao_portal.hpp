#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plataforma/resultado.hpp"

namespace ravoqt {

inline constexpr const char* nome_portal = "org.freedesktop.portal.Desktop";
inline constexpr const char* caminho_portal = "/org/freedesktop/portal/desktop";

// A GVariant held once (floating references are sunk on taking).
struct LibertarVariante {
    void operator()(GVariant* variante) const { g_variant_unref(variante); }
};
using Variante = std::unique_ptr<GVariant, LibertarVariante>;
Variante tomar_variante(GVariant* variante);

// What a portal request answered: 0 granted, 1 refused by the user, 2 failed otherwise, with
// the results dictionary (a{sv}).
struct RespostaPortal {
    std::uint32_t codigo = 2;
    Variante resultados;
};

// The desktop portals (xdg-desktop-portal) on the session bus. Every call may come from any
// thread; the ones that wait for the desktop block their caller, so they belong on workers.
class LigacaoPortal {
  public:
    // The session bus; nothing when there is none.
    static std::unique_ptr<LigacaoPortal> ligar();
    ~LigacaoPortal();
    LigacaoPortal(const LigacaoPortal&) = delete;
    LigacaoPortal& operator=(const LigacaoPortal&) = delete;

    GDBusConnection* barramento() const { return barramento_; }

    // The version of a portal interface; nothing when the desktop does not offer it (no portal
    // service, or one without that interface).
    std::optional<std::uint32_t> versao(const char* interface);

    // Calls a method that answers through a request object (org.freedesktop.portal.Request) and
    // waits up to `limite` for its response. `argumentos` builds the call's parameters around the
    // handle token it is given, which goes in the call's options as "handle_token". A call that
    // fails, or a response that does not come in time (the request is then closed), is a Falha.
    Resultado<RespostaPortal> pedir(const char* interface, const char* metodo,
                                    const std::function<GVariant*(const char* token)>& argumentos,
                                    std::chrono::milliseconds limite);

    // A method of the portal that answers at once; whether it succeeded.
    bool chamar(const char* interface, const char* metodo, GVariant* argumentos,
                const char* caminho = caminho_portal);

    // Ends a session the portal opened (org.freedesktop.portal.Session.Close).
    void fechar_sessao(const std::string& sessao);

  private:
    explicit LigacaoPortal(GDBusConnection* barramento) : barramento_(barramento) {}

    GDBusConnection* barramento_;
    std::atomic<unsigned> pedidos_{0};
};

// The string under `chave` in an a{sv} dictionary; empty when absent or of another type.
std::string texto_de(GVariant* dicionario, const char* chave);

}  // namespace ravoqt
