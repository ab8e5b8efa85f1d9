#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plataforma/linux/wayland/portal/ligacao_portal.hpp"
#include "plataforma/resultado.hpp"
#include "plataforma/teclado.hpp"

namespace ravoqt {

// The keysym (xkbcommon) a capture's key is sent as: letters as themselves, in lower case, so
// that the desktop finds them on the user's layout. Nothing for the rest.
std::optional<std::uint32_t> simbolo_de_letra(std::uint16_t codigo_windows);

// The restore token kept from the last RemoteDesktop session; nothing when there is none, or
// what is there is empty or too long to be one.
std::optional<std::string> ler_token_portal(const std::filesystem::path& ficheiro);
// Keeps a new token in place of the old one, readable by the user alone; a write that fails
// half-way leaves the old one. Whether it was kept.
bool guardar_token_portal(const std::filesystem::path& ficheiro, const std::string& token);

// Keys through the desktop's RemoteDesktop portal, keyboard only: GNOME and KDE, whose
// compositors offer no virtual keyboard to clients. The desktop asks the user once; the token
// it hands back for later sessions is kept in `ficheiro_token`, so that the next start needs no
// consent again.
class TecladoPortal final : public Teclado {
  public:
    TecladoPortal(LigacaoPortal& portal, std::optional<std::filesystem::path> ficheiro_token,
                  std::function<void(std::string_view)> registar_log);
    ~TecladoPortal() override;
    TecladoPortal(const TecladoPortal&) = delete;
    TecladoPortal& operator=(const TecladoPortal&) = delete;

    // Opens the session: waits for the desktop and, the first time, for the user's answer, so
    // it runs on a worker. Says in the log, once, why no keys will be sent when it fails.
    bool iniciar();
    bool pronto() const { return pronto_.load(); }

    // Modifiers by key code (their release first, as the capture asks), letters by keysym.
    bool enviar(std::span<const EventoTecla> eventos) override;

  private:
    // One attempt from CreateSession to Start; `recusada` tells a refusal from a failure.
    Resultado<> abrir_sessao(bool& recusada);

    LigacaoPortal& portal_;
    std::optional<std::filesystem::path> ficheiro_token_;
    std::function<void(std::string_view)> registar_log_;
    std::mutex trinco_;
    std::string sessao_;
    std::atomic<bool> pronto_{false};
    guint fecho_ = 0;
};

}  // namespace ravoqt
