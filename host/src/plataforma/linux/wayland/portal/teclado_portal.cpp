/*
 * Sends key presses to the focused program through a RemoteDesktop portal session. iniciar makes
 * up to four attempts with abrir_sessao, which goes through CreateSession, SelectDevices and Start
 * in that order, offers the stored restore token and keeps the new one. After that, enviar sends
 * each event as a key code or a keysym. pronto_ is the gate between the two: iniciar opens it once
 * there is a session, and the portal's Closed signal shuts it. sessao_ is written and read under
 * trinco_.
 */
#include "plataforma/linux/wayland/portal/teclado_portal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "plataforma/linux/wayland/ligacao_wayland.hpp"

namespace ravoqt {

namespace {

constexpr const char* interface_rd = "org.freedesktop.portal.RemoteDesktop";
// A bit in a mask: requested in "types" and looked for again in the "devices" that Start returns.
constexpr std::uint32_t dispositivo_teclado = 1;
// Kept until the user revokes it, across restarts.
constexpr std::uint32_t persistir_ate_revogar = 2;
// The first Start may wait for the user to read the desktop's question and answer it.
constexpr std::chrono::minutes espera_consentimento{5};
constexpr std::chrono::seconds espera_curta{20};
// Four attempts have three pauses between them, so at most 6 s are spent sleeping, besides the
// waits of the calls themselves.
constexpr int tentativas_sessao = 4;
constexpr std::size_t maximo_token = 4096;
constexpr std::chrono::seconds pausa_entre_tentativas{2};

// Picks the codes that enviar sends by key code instead of by keysym. A code added here also needs
// a counterpart in codigo_evdev, whose result enviar dereferences.
bool modificador(std::uint16_t codigo) {
    return codigo == 0x10 || codigo == 0x11 || codigo == 0x12 || codigo == 0x5B || codigo == 0x5C;
}

// The result is a floating reference, taken over by the g_variant_new that it is placed in.
GVariant* opcoes(const char* token) {
    GVariantBuilder construtor;
    g_variant_builder_init(&construtor, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&construtor, "{sv}", "handle_token", g_variant_new_string(token));
    return g_variant_builder_end(&construtor);
}

}  // namespace

// Latin letters have their ASCII code as keysym, so only the case changes: 'C' is 67, and 67 - 65
// + 97 = 99, which is 'c'. Digits and codes outside 'A' to 'Z' give nullopt.
std::optional<std::uint32_t> simbolo_de_letra(std::uint16_t codigo_windows) {
    if (codigo_windows >= 'A' && codigo_windows <= 'Z') {
        return static_cast<std::uint32_t>(codigo_windows - 'A' + 'a');  // XKB_KEY_a …
    }
    return std::nullopt;
}

TecladoPortal::TecladoPortal(LigacaoPortal& portal,
                             std::optional<std::filesystem::path> ficheiro_token,
                             std::function<void(std::string_view)> registar_log)
    : portal_(portal),
      ficheiro_token_(std::move(ficheiro_token)),
      registar_log_(std::move(registar_log)) {}

TecladoPortal::~TecladoPortal() {
    // The Closed callback holds a raw pointer to this object. Zero means that no session was ever
    // started.
    if (fecho_ != 0) g_dbus_connection_signal_unsubscribe(portal_.barramento(), fecho_);
}

std::optional<std::string> ler_token_portal(const std::filesystem::path& ficheiro) {
    std::ifstream entrada(ficheiro, std::ios::binary);
    std::string token;
    // A token is short; anything longer is not one, and is not read whole.
    token.resize(maximo_token + 1);
    // Asks for one byte more than the maximum, so that excess shows: 4096 bytes are accepted,
    // while a longer file yields 4097 and is turned down. With a missing file nothing is read,
    // gcount is 0 and the result is nullopt.
    entrada.read(token.data(), static_cast<std::streamsize>(token.size()));
    token.resize(static_cast<std::size_t>(entrada.gcount()));
    if (token.empty() || token.size() > maximo_token) return std::nullopt;
    return token;
}

// Writes a neighbouring ".novo" file and renames it over the real one, which is therefore replaced
// whole or not at all. A directory that cannot be created shows up as a failed open.
bool guardar_token_portal(const std::filesystem::path& ficheiro, const std::string& token) {
    std::error_code erro;
    std::filesystem::create_directories(ficheiro.parent_path(), erro);
    // The token stands for the user's consent: only the user reads it, and a crash mid-write
    // leaves the old one.
    const auto temporario = std::filesystem::path(ficheiro) += ".novo";
    const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure, so a cut-off token never takes the old one's place.
    const bool escrito =
        ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    // Closed in its own statement so that it happens even after a failed write. Its result matters
    // because some write errors are only reported on closing.
    const bool fechado = ::close(fd) == 0;
    if (escrito && fechado) {
        // Both names are in the same directory, hence on one file system, where rename replaces
        // the target in one step. erro is cleared on success, so a leftover from
        // create_directories does not count.
        std::filesystem::rename(temporario, ficheiro, erro);
        if (!erro) return true;
    }
    std::filesystem::remove(temporario, erro);
    return false;
}

// Returns false after exactly one line in the log, written by dizer; the individual attempts only
// carry their reason in aberta.
bool TecladoPortal::iniciar() {
    const auto dizer = [this](std::string_view porque) {
        registar_log_("portal: sem teclas para o programa da frente (" + std::string(porque) +
                      "); a captura lê o que já está no clipboard");
    };
    if (!portal_.versao(interface_rd)) {
        dizer("o ambiente não oferece o portal RemoteDesktop");
        return false;
    }
    // Started with the session (autostart), the portal's back end may still be setting itself
    // up and fail the first session; a refusal by the user is final.
    Resultado<> aberta = Falha{};
    for (int tentativa = 0; tentativa < tentativas_sessao; ++tentativa) {
        if (tentativa > 0) std::this_thread::sleep_for(pausa_entre_tentativas);
        // Starts out false at each attempt; abrir_sessao only ever sets it to true. A Start that
        // times out is a failure, not a refusal, and is tried again.
        bool recusada = false;
        aberta = abrir_sessao(recusada);
        if (aberta || recusada) break;
    }
    if (!aberta) {
        dizer(aberta.falha().texto);
        return false;
    }
    // Comes after abrir_sessao has filled sessao_, because enviar takes pronto_ as the sign that
    // there is a session to send to.
    pronto_ = true;
    registar_log_("portal: as teclas vão pelo portal RemoteDesktop");
    return true;
}

// Until the session's path is known, failures return directly. After that they have to go through
// falhou, or the session would stay open on the portal while the next attempt creates another.
Resultado<> TecladoPortal::abrir_sessao(bool& recusada) {
    auto criada = portal_.pedir(
        interface_rd, "CreateSession",
        [](const char* token) {
            GVariantBuilder construtor;
            g_variant_builder_init(&construtor, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&construtor, "{sv}", "handle_token", g_variant_new_string(token));
            // The request's token doubles as the session's, so each attempt gets a session name of
            // its own. What carries consent across restarts is the restore token, not this name.
            g_variant_builder_add(&construtor, "{sv}", "session_handle_token",
                                  g_variant_new_string(token));
            return g_variant_new("(@a{sv})", g_variant_builder_end(&construtor));
        },
        espera_curta);
    if (!criada) return criada.falha();
    if (criada.valor().codigo != 0) return Falha{"o RemoteDesktop recusou uma sessão"};
    const std::string sessao = texto_de(criada.valor().resultados.get(), "session_handle");
    if (sessao.empty()) return Falha{"o RemoteDesktop não indicou nenhuma sessão"};
    const auto falhou = [&](std::string texto) {
        portal_.fechar_sessao(sessao);
        return Falha{std::move(texto)};
    };
    // Read again at each attempt, since an earlier one may have stored a new token. Without a
    // configured file there is nothing to offer, and the option is left out below.
    const auto token_guardado = ficheiro_token_ ? ler_token_portal(*ficheiro_token_) : std::nullopt;
    auto escolhidos = portal_.pedir(
        interface_rd, "SelectDevices",
        [&](const char* token) {
            GVariantBuilder construtor;
            g_variant_builder_init(&construtor, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&construtor, "{sv}", "handle_token", g_variant_new_string(token));
            g_variant_builder_add(&construtor, "{sv}", "types",
                                  g_variant_new_uint32(dispositivo_teclado));
            g_variant_builder_add(&construtor, "{sv}", "persist_mode",
                                  g_variant_new_uint32(persistir_ate_revogar));
            if (token_guardado) {
                g_variant_builder_add(&construtor, "{sv}", "restore_token",
                                      g_variant_new_string(token_guardado->c_str()));
            }
            return g_variant_new("(o@a{sv})", sessao.c_str(), g_variant_builder_end(&construtor));
        },
        espera_curta);
    if (!escolhidos) return falhou(escolhidos.falha().texto);
    // Leaves recusada false, so iniciar may try again; only Start can end the attempts early.
    if (escolhidos.valor().codigo != 0) return falhou("o RemoteDesktop não deu o teclado");
    auto iniciada = portal_.pedir(
        interface_rd, "Start",
        [&](const char* token) {
            return g_variant_new("(os@a{sv})", sessao.c_str(), "", opcoes(token));
        },
        espera_consentimento);
    if (!iniciada) return falhou(iniciada.falha().texto);
    // Code 1 is the user's own refusal: it stops the retries, so that the question is not put
    // again.
    if (iniciada.valor().codigo == 1) {
        recusada = true;
        return falhou("o utilizador recusou o acesso ao teclado");
    }
    if (iniciada.valor().codigo != 0) return falhou("o RemoteDesktop não arrancou");
    GVariant* resultados = iniciada.valor().resultados.get();
    std::uint32_t dispositivos = 0;
    // Start can succeed without granting the keyboard, so the mask is checked: 3 & 1 is 1 and
    // passes, 2 & 1 is 0 and does not. A missing entry is treated the same way, as a refusal that
    // ends the attempts.
    if (resultados == nullptr || !g_variant_lookup(resultados, "devices", "u", &dispositivos) ||
        (dispositivos & dispositivo_teclado) == 0) {
        recusada = true;
        return falhou("o teclado não foi concedido");
    }
    // Each start hands out a new token and spends the old one.
    if (const auto token = texto_de(resultados, "restore_token");
        !token.empty() && ficheiro_token_) {
        (void)guardar_token_portal(*ficheiro_token_, token);
    }
    {
        // Pairs with the lock in enviar, which reads sessao_ from another thread.
        const std::lock_guard trava(trinco_);
        sessao_ = sessao;
    }
    // The desktop (or the user, from its settings) may end the session later.
    fecho_ = g_dbus_connection_signal_subscribe(
        portal_.barramento(), nome_portal, "org.freedesktop.portal.Session", "Closed",
        sessao.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection* /*b*/, const char* /*e*/, const char* /*c*/, const char* /*i*/,
           const char* /*s*/, GVariant* /*p*/, gpointer dados) {
            auto* teclado = static_cast<TecladoPortal*>(dados);
            // The exchange makes the message appear once, and only if the session had been ready.
            // The callback does not take trinco_, so it does not wait for a batch that is being
            // sent.
            if (teclado->pronto_.exchange(false)) {
                teclado->registar_log_(
                    "portal: o ambiente fechou a sessão RemoteDesktop; não se enviam teclas até "
                    "o ravoQT arrancar de novo");
            }
        },
        this, nullptr);
    return {};
}

// Events go out in order and stop at the first failure; those already sent are not taken back, so
// false can mean a partly sent batch. An empty span gives true once the session is ready.
bool TecladoPortal::enviar(std::span<const EventoTecla> eventos) {
    if (!pronto_) return false;
    // Held for the whole batch, so that the keys of two callers do not mix. Each event is a
    // blocking call of up to 5 s, which is how long a second caller may wait per event.
    const std::lock_guard trava(trinco_);
    for (const EventoTecla& evento : eventos) {
        const std::uint32_t estado = evento.premida ? 1 : 0;
        // Stays true for a code that is neither a modifier nor a letter: such an event, a digit
        // for instance, is skipped without failing the batch.
        bool enviado = true;
        if (modificador(evento.codigo)) {
            const auto codigo = codigo_evdev(evento.codigo);
            // The null stands for the options: g_variant_new turns it into an empty a{sv}.
            enviado = portal_.chamar(interface_rd, "NotifyKeyboardKeycode",
                                     g_variant_new("(oa{sv}iu)", sessao_.c_str(), nullptr,
                                                   static_cast<gint32>(*codigo), estado));
        } else if (const auto simbolo = simbolo_de_letra(evento.codigo)) {
            enviado = portal_.chamar(interface_rd, "NotifyKeyboardKeysym",
                                     g_variant_new("(oa{sv}iu)", sessao_.c_str(), nullptr,
                                                   static_cast<gint32>(*simbolo), estado));
        }
        if (!enviado) return false;
    }
    return true;
}

}  // namespace ravoqt
