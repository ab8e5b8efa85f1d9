/*
 * Keeps a private Wayland connection that follows the clipboard selection and types through a
 * virtual keyboard. Connecting takes two roundtrips on the calling thread, one for the globals and
 * one for the current selection, and only then does the dispatch thread start. From there the
 * listeners replace the current offer and its types under a mutex, while a read copies them, asks
 * for one type at a time through a pipe and waits for the data without the lock. Key sending has
 * its own mutex, which covers the held keys and the xkb state.
 */
#include "plataforma/linux/wayland/ligacao_wayland.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "plataforma/linux/clipboard_x11.hpp"
#include "ravoqt_ganchos.hpp"
#include "unicode.hpp"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace ravoqt {

std::optional<std::string> tipo_preferido(std::span<const std::string_view> preferidos,
                                          const std::vector<std::string>& oferecidos) {
    // The outer loop runs over the preferences, so their order decides and the order of the offer
    // does not matter.
    for (const std::string_view tipo : preferidos) {
        if (std::find(oferecidos.begin(), oferecidos.end(), tipo) != oferecidos.end()) {
            return std::string(tipo);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> codigo_evdev(std::uint16_t codigo_windows) {
    // linux/input-event-codes.h: the letters follow the keyboard's rows, not the alphabet.
    static constexpr std::array<std::uint32_t, 26> letras{30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                          36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                          31, 20, 22, 47, 17, 45, 21, 44};
    switch (codigo_windows) {
        case 0x10:
            return 42;  // KEY_LEFTSHIFT
        case 0x11:
            return 29;  // KEY_LEFTCTRL
        case 0x12:
            return 56;  // KEY_LEFTALT
        case 0x5B:
            return 125;  // KEY_LEFTMETA
        case 0x5C:
            return 126;  // KEY_RIGHTMETA
        default:
            break;
    }
    if (codigo_windows >= 'A' && codigo_windows <= 'Z') {
        // The index is the distance from 'A': 'C' gives 2 and so 46, 'V' gives 21 and so 47.
        // Lower-case character codes fall outside the range and give nothing.
        return letras.at(static_cast<std::size_t>(codigo_windows - 'A'));
    }
    return std::nullopt;
}

// Waits with poll before each read, so a silent writer cannot hold the caller past the deadline.
// The deadline is checked on every turn, also while data keeps coming, so a slow trickle is cut
// off too.
std::optional<std::string> ler_ate_ao_fim(int fd, std::chrono::steady_clock::time_point prazo,
                                          std::size_t maximo) {
    using relogio = std::chrono::steady_clock;
    std::string dados;
    std::array<char, 65536> bloco{};
    for (;;) {
        const auto agora = relogio::now();
        if (agora >= prazo) return std::nullopt;
        // Rounded up: a wait cut short of the deadline would end before it.
        const auto resta = std::chrono::ceil<std::chrono::milliseconds>(prazo - agora).count();
        pollfd espera{fd, POLLIN, 0};
        const int pronto = ::poll(&espera, 1, static_cast<int>(resta));
        if (pronto < 0 && errno == EINTR) continue;
        if (pronto < 0) return std::nullopt;
        if (pronto == 0) continue;  // the deadline is checked above
        const ssize_t lidos = ::read(fd, bloco.data(), bloco.size());
        if (lidos < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (lidos < 0) return std::nullopt;
        // The end comes once every write end is closed. A writer that sent nothing yields an empty
        // string, which differs from the nothing of a failure.
        if (lidos == 0) return dados;
        // Checked before appending, so the result never grows past the bound; exactly `maximo`
        // bytes are still accepted.
        if (dados.size() + static_cast<std::size_t>(lidos) > maximo) return std::nullopt;
        dados.append(bloco.data(), static_cast<std::size_t>(lidos));
    }
}

namespace {

// What xkbcommon hands out with malloc.
struct LibertarC {
    void operator()(char* p) const {
        std::free(p);  // NOLINT(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
    }
};

std::uint32_t agora_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Only differences
    // between timestamps carry meaning in Wayland, not their start.
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

}  // namespace

// A test build (RAVOQT_GANCHOS_TESTE) lets a test play a compositor without data control and
// virtual keyboard, as GNOME's is, with RAVOQT_TESTE_SEM_PROTOCOLOS=1 (off unless set).
bool sem_protocolos_de_teste() {
#if RAVOQT_GANCHOS_TESTE
    const char* valor =
        std::getenv("RAVOQT_TESTE_SEM_PROTOCOLOS");  // NOLINT(concurrency-mt-unsafe)
    return valor != nullptr && std::string_view(valor) == "1";
#else
    return false;  // compiled out of a build without the test hooks
#endif
}

// Static functions with the signatures libwayland expects; each gets the connection back through
// `dados`. They run on the connecting thread during the roundtrips and on the dispatch thread
// afterwards.
struct LigacaoWayland::Ouvintes {
    static void global(void* dados, wl_registry* registo, std::uint32_t nome, const char* interface,
                       std::uint32_t versao) {
        auto* l = static_cast<LigacaoWayland*>(dados);
        const std::string_view i = interface;
        // With the hook on, only the seat gets bound; both managers stay null, as with a
        // compositor that does not announce them.
        if (sem_protocolos_de_teste() && i != wl_seat_interface.name) return;
        // The first seat announced is kept and later ones are ignored, so clipboard and keyboard
        // belong to the same seat.
        if (i == wl_seat_interface.name && l->assento_ == nullptr) {
            l->assento_ = static_cast<wl_seat*>(
                wl_registry_bind(registo, nome, &wl_seat_interface, std::min(versao, 1U)));
        } else if (i == zwlr_data_control_manager_v1_interface.name) {
            // The version is the lower of what the compositor offers and 2, the version that
            // brought the primary selection event; asking for more than was announced is a
            // protocol error.
            l->gestor_dados_ = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
                registo, nome, &zwlr_data_control_manager_v1_interface, std::min(versao, 2U)));
        } else if (i == zwp_virtual_keyboard_manager_v1_interface.name) {
            l->gestor_teclado_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registo, nome, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }
    // libwayland aborts when an event arrives for an empty listener slot, so this one is filled
    // although it does nothing.
    static void global_removido(void* /*dados*/, wl_registry* /*registo*/, std::uint32_t /*nome*/) {
    }

    static void tipo(void* dados, zwlr_data_control_offer_v1* oferta, const char* tipo) {
        auto* l = static_cast<LigacaoWayland*>(dados);
        const std::lock_guard trinco(l->trinco_);
        for (auto& [nova, tipos] : l->novas_) {
            if (nova == oferta) tipos.emplace_back(tipo);
        }
    }

    static void oferta(void* dados, zwlr_data_control_device_v1* /*dispositivo*/,
                       zwlr_data_control_offer_v1* oferta) {
        auto* l = static_cast<LigacaoWayland*>(dados);
        static constexpr zwlr_data_control_offer_v1_listener ouvinte{.offer = tipo};
        // The type events follow right after the offer is introduced, so the listener has to be
        // attached here, before the next event is dispatched.
        zwlr_data_control_offer_v1_add_listener(oferta, &ouvinte, l);
        const std::lock_guard trinco(l->trinco_);
        l->novas_.emplace_back(oferta, std::vector<std::string>{});
    }

    // The offer a selection event names, taken out of the new ones (with its types).
    static std::vector<std::string> tirar(LigacaoWayland& l, zwlr_data_control_offer_v1* oferta) {
        std::vector<std::string> tipos;
        const auto it = std::find_if(l.novas_.begin(), l.novas_.end(),
                                     [oferta](const auto& nova) { return nova.first == oferta; });
        if (it != l.novas_.end()) {
            // The types are moved out before the erase, which would destroy them. An offer that is
            // not in the list gives no types.
            tipos = std::move(it->second);
            l.novas_.erase(it);
        }
        return tipos;
    }

    static void selecao(void* dados, zwlr_data_control_device_v1* /*dispositivo*/,
                        zwlr_data_control_offer_v1* oferta) {
        auto* l = static_cast<LigacaoWayland*>(dados);
        {
            const std::lock_guard trinco(l->trinco_);
            // The older offer is destroyed under the lock that ler_tipo holds while it sends a
            // request, so no request can go to an offer already destroyed. A null offer means the
            // selection is now empty.
            if (l->oferta_ != nullptr) zwlr_data_control_offer_v1_destroy(l->oferta_);
            l->oferta_ = oferta;
            l->tipos_ = oferta != nullptr ? tirar(*l, oferta) : std::vector<std::string>{};
        }
        // Raised only after the new offer is in place, so whoever sees the new number finds the
        // new selection, or a later one.
        l->sequencia_.fetch_add(1);
    }

    static void selecao_primaria(void* dados, zwlr_data_control_device_v1* /*dispositivo*/,
                                 zwlr_data_control_offer_v1* oferta) {
        // The primary selection (the mouse's) is not what a copy fills: let it go at once.
        if (oferta == nullptr) return;
        auto* l = static_cast<LigacaoWayland*>(dados);
        // Taking the offer out of the new ones before destroying it keeps the destructor from
        // destroying it a second time.
        const std::lock_guard trinco(l->trinco_);
        (void)tirar(*l, oferta);
        zwlr_data_control_offer_v1_destroy(oferta);
    }

    static void terminado(void* dados, zwlr_data_control_device_v1* dispositivo) {
        // The compositor took data control away (its seat went): nothing more is read.
        auto* l = static_cast<LigacaoWayland*>(dados);
        const std::lock_guard trinco(l->trinco_);
        if (l->oferta_ != nullptr) zwlr_data_control_offer_v1_destroy(l->oferta_);
        l->oferta_ = nullptr;
        l->tipos_.clear();
        zwlr_data_control_device_v1_destroy(dispositivo);
        // Null again, so the destructor does not destroy the device twice.
        l->dispositivo_ = nullptr;
    }
};

// Every early return hands the half-built object to the destructor, which copes with whichever
// members are still null or unset. A compositor without one of the protocols still gives a
// connection, with that ability absent.
std::unique_ptr<LigacaoWayland> LigacaoWayland::ligar() {
    std::unique_ptr<LigacaoWayland> l(new LigacaoWayland());
    l->ecra_ = wl_display_connect(nullptr);
    if (l->ecra_ == nullptr) return nullptr;
    l->registo_ = wl_display_get_registry(l->ecra_);
    static constexpr wl_registry_listener ouvinte_registo{
        .global = Ouvintes::global, .global_remove = Ouvintes::global_removido};
    wl_registry_add_listener(l->registo_, &ouvinte_registo, l.get());
    // Once this returns, the globals announced at connection have been handled, so the seat and
    // the managers can be tested below.
    if (wl_display_roundtrip(l->ecra_) < 0) return nullptr;

    if (l->gestor_dados_ != nullptr && l->assento_ != nullptr) {
        l->dispositivo_ =
            zwlr_data_control_manager_v1_get_data_device(l->gestor_dados_, l->assento_);
        static constexpr zwlr_data_control_device_v1_listener ouvinte_dispositivo{
            .data_offer = Ouvintes::oferta,
            .selection = Ouvintes::selecao,
            .finished = Ouvintes::terminado,
            .primary_selection = Ouvintes::selecao_primaria};
        // Attached before the next roundtrip, during which the device's first events arrive.
        zwlr_data_control_device_v1_add_listener(l->dispositivo_, &ouvinte_dispositivo, l.get());
    }
    // A missing keyboard manager is accepted, but a manager whose keyboard cannot be prepared
    // makes the whole connection fail.
    if (l->gestor_teclado_ != nullptr && l->assento_ != nullptr && !l->preparar_teclado()) {
        return nullptr;
    }
    // The current selection arrives now.
    if (wl_display_roundtrip(l->ecra_) < 0) return nullptr;

    // The dispatch thread waits without a timeout; this descriptor lets the destructor wake it.
    l->acordar_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (l->acordar_ < 0) return nullptr;
    // Started last: until here the connecting thread dispatched the events itself, and the thread
    // needs `acordar_` already open.
    l->fio_ = std::thread([p = l.get()] { p->despachar(); });
    return l;
}

bool LigacaoWayland::preparar_teclado() {
    // A keymap of our own (US layout): the codes sent mean Ctrl and C whatever the user's layout.
    xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (xkb_ == nullptr) return false;
    const xkb_rule_names nomes{
        .rules = nullptr, .model = "pc105", .layout = "us", .variant = nullptr, .options = nullptr};
    mapa_ = xkb_keymap_new_from_names(xkb_, &nomes, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (mapa_ == nullptr) return false;
    estado_teclas_ = xkb_state_new(mapa_);
    const std::unique_ptr<char, LibertarC> texto(
        xkb_keymap_get_as_string(mapa_, XKB_KEYMAP_FORMAT_TEXT_V1));
    if (!texto || estado_teclas_ == nullptr) return false;
    // The terminating zero is counted, so it is written to the file and included in the size
    // announced to the compositor.
    const std::size_t tamanho = std::strlen(texto.get()) + 1;
    // The keymap travels as a file descriptor that the compositor reads or maps, so an anonymous
    // memory file is enough and nothing is left on disk.
    const int fd = ::memfd_create("ravoqt-teclado", MFD_CLOEXEC);
    bool escrito = fd >= 0;
    for (std::size_t feito = 0; escrito && feito < tamanho;) {
        // A write may take only part of the text, so the loop goes on from `feito`. An interrupted
        // write is repeated; any other error, or a write of zero bytes, ends it as a failure.
        const ssize_t n = ::write(fd, texto.get() + feito, tamanho - feito);
        if (n < 0 && errno == EINTR) continue;
        escrito = n > 0;
        if (escrito) feito += static_cast<std::size_t>(n);
    }
    if (!escrito) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    teclado_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(gestor_teclado_, assento_);
    // The keymap has to be sent before any key. libwayland duplicates the descriptor when it
    // queues the request, so ours can be closed straight after.
    zwp_virtual_keyboard_v1_keymap(teclado_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(tamanho));
    ::close(fd);
    return true;
}

LigacaoWayland::~LigacaoWayland() {
    // The thread is joined before anything is released, since it uses the display and the objects
    // freed below. It is not joinable when connecting failed before the thread was started.
    if (fio_.joinable()) {
        // Set before the wake-up, so the thread finds it true when its loop tests the condition
        // again.
        parar_.store(true);
        const std::uint64_t um = 1;
        // An eventfd takes the write whole; there is nothing to do if it did not.
        [[maybe_unused]] const ssize_t escrito = ::write(acordar_, &um, sizeof um);
        fio_.join();
    }
    if (acordar_ >= 0) ::close(acordar_);
    // Without a display none of the objects below was ever created.
    if (ecra_ == nullptr) return;
    // The protocol objects go before the disconnect, because destroying them still uses the
    // connection. Offers that no selection ever named are released here as well.
    for (auto& [oferta, tipos] : novas_) zwlr_data_control_offer_v1_destroy(oferta);
    if (oferta_ != nullptr) zwlr_data_control_offer_v1_destroy(oferta_);
    if (dispositivo_ != nullptr) zwlr_data_control_device_v1_destroy(dispositivo_);
    if (teclado_ != nullptr) zwp_virtual_keyboard_v1_destroy(teclado_);
    if (gestor_dados_ != nullptr) zwlr_data_control_manager_v1_destroy(gestor_dados_);
    if (gestor_teclado_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(gestor_teclado_);
    if (assento_ != nullptr) wl_seat_destroy(assento_);
    if (registo_ != nullptr) wl_registry_destroy(registo_);
    wl_display_disconnect(ecra_);
    if (estado_teclas_ != nullptr) xkb_state_unref(estado_teclas_);
    if (mapa_ != nullptr) xkb_keymap_unref(mapa_);
    if (xkb_ != nullptr) xkb_context_unref(xkb_);
}

// Follows libwayland's protocol for reading with several threads: announce the read, wait, then
// read or cancel, then dispatch. An error on the connection ends the thread; the object stays, but
// its selection is no longer updated.
void LigacaoWayland::despachar() {
    while (!parar_.load()) {
        // This refuses while events are still queued, so they are dispatched first; otherwise the
        // poll could sleep with work already waiting.
        while (wl_display_prepare_read(ecra_) != 0) {
            if (wl_display_dispatch_pending(ecra_) < 0) return;
        }
        (void)wl_display_flush(ecra_);
        std::array<pollfd, 2> espera{
            {{wl_display_get_fd(ecra_), POLLIN, 0}, {acordar_, POLLIN, 0}}};
        const int pronto = ::poll(espera.data(), espera.size(), -1);
        // Each announced read must be either carried out or cancelled, or other threads reading
        // this display could wait forever. A wake-up through `acordar_` or an interrupted poll
        // therefore takes the cancelling branch, and the loop then tests `parar_` again.
        if (pronto > 0 && (espera[0].revents & POLLIN) != 0) {
            if (wl_display_read_events(ecra_) < 0) return;
        } else {
            wl_display_cancel_read(ecra_);
        }
        if ((espera[0].revents & (POLLERR | POLLHUP)) != 0) return;  // the compositor went away
        if (wl_display_dispatch_pending(ecra_) < 0) return;
    }
}

std::optional<std::string> LigacaoWayland::ler_tipo(zwlr_data_control_offer_v1* oferta,
                                                    const std::string& tipo,
                                                    std::chrono::steady_clock::time_point prazo) {
    // The owner of the selection writes into this pipe. Both ends close on exec, so a child
    // process cannot keep the write end open and delay the end of the data.
    std::array<int, 2> tubo{-1, -1};
    if (::pipe2(tubo.data(), O_CLOEXEC) != 0) return std::nullopt;
    {
        const std::lock_guard trinco(trinco_);
        // The check and the request share one lock, so the dispatch thread cannot destroy the
        // offer between them.
        if (oferta_ != oferta) {
            // Replaced meanwhile: the older offer no longer exists.
            ::close(tubo[0]);
            ::close(tubo[1]);
            return std::nullopt;
        }
        // The request duplicates the write end. The flush below sends it out now, because the wait
        // that follows would otherwise be for a request still in the buffer.
        zwlr_data_control_offer_v1_receive(oferta, tipo.c_str(), tubo[1]);
        (void)wl_display_flush(ecra_);
    }
    ::close(tubo[1]);
    // Our write end is closed by now, so the read ends when the owner closes its own. The lock is
    // free during the wait, and a new selection can be dispatched meanwhile.
    auto dados = ler_ate_ao_fim(tubo[0], prazo, maximo_clipboard_wayland);
    ::close(tubo[0]);
    return dados;
}

std::optional<ConteudoClipboard> LigacaoWayland::ler(std::chrono::milliseconds limite) {
    // One deadline covers all the reads together: with a limit of 500 ms, files that take 400 ms
    // leave 100 ms for the kinds after them.
    const auto prazo = std::chrono::steady_clock::now() + limite;
    zwlr_data_control_offer_v1* oferta = nullptr;
    std::vector<std::string> tipos;
    {
        const std::lock_guard trinco(trinco_);
        // Offer and types are copied together, so they belong to the same selection. ler_tipo
        // compares the pointer again before using it.
        oferta = oferta_;
        tipos = tipos_;
    }
    ConteudoClipboard conteudo;
    if (oferta == nullptr) return conteudo;
    bool respondeu = false;
    const auto ler_de = [&](std::span<const std::string_view> preferidos) {
        const auto tipo = tipo_preferido(preferidos, tipos);
        // A kind that is not on offer gives nothing and leaves `respondeu` as it was, so it does
        // not count as an answer.
        if (!tipo) return std::optional<std::string>();
        auto dados = ler_tipo(oferta, *tipo, prazo);
        if (dados) respondeu = true;
        return dados;
    };
    if (auto dados = ler_de(tipos_ficheiros)) {
        conteudo.ficheiros = caminhos_de_uris(*dados);
        // Files win over the other kinds, which are then not read at all. A list without usable
        // paths falls through to HTML and text.
        if (!conteudo.ficheiros.empty()) return conteudo;
    }
    // HTML and text are both read when offered, so the content can carry the two forms of one
    // copy.
    if (auto dados = ler_de(tipos_html)) conteudo.html = html_em_utf8(*dados);
    if (auto dados = ler_de(tipos_texto)) conteudo.texto = utf8_reparado(*dados);
    // Types on offer, none of which came within the bound: the owner did not answer.
    const bool pedido = tipo_preferido(tipos_ficheiros, tipos) ||
                        tipo_preferido(tipos_html, tipos) || tipo_preferido(tipos_texto, tipos);
    // The deadline tells silence from refusal: an owner that exceeds the size bound fails before
    // it, and the result is an empty content instead of nothing.
    if (pedido && !respondeu && std::chrono::steady_clock::now() >= prazo) return std::nullopt;
    return conteudo;
}

// Returns false without a virtual keyboard or when the flush fails. Success means the events were
// handed to the connection, not that a program reacted to them.
bool LigacaoWayland::enviar(std::span<const EventoTecla> eventos) {
    if (teclado_ == nullptr) return false;
    // Keeps the events of two callers from mixing, and guards the held keys and the xkb state that
    // both would change.
    const std::lock_guard trinco(trinco_teclado_);
    const auto modificadores = [this] {
        zwp_virtual_keyboard_v1_modifiers(
            teclado_, xkb_state_serialize_mods(estado_teclas_, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(estado_teclas_, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(estado_teclas_, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(estado_teclas_, XKB_STATE_LAYOUT_EFFECTIVE));
    };
    // Nothing of this keyboard held: the program in front sees Ctrl and C alone, whatever the
    // user still holds on the real keyboard.
    modificadores();
    for (const EventoTecla& evento : eventos) {
        const auto codigo = codigo_evdev(evento.codigo);
        // A code without a translation is skipped and the rest of the sequence still goes out.
        if (!codigo) continue;
        // The erase runs only for releases, and zero means the key was not held. As the set
        // outlives the call, a key pressed in one call can be released in a later one.
        if (!evento.premida && premidas_.erase(*codigo) == 0) continue;
        if (evento.premida) premidas_.insert(*codigo);
        zwp_virtual_keyboard_v1_key(
            teclado_, agora_ms(), *codigo,
            evento.premida ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        // xkb key codes are the evdev codes plus 8, so left Ctrl, 29, is 37 here.
        xkb_state_update_key(estado_teclas_, *codigo + 8,
                             evento.premida ? XKB_KEY_DOWN : XKB_KEY_UP);
        // A virtual keyboard must report its modifiers itself. After Ctrl goes down this announces
        // Control as held, so the C that follows is read as Ctrl+C; after the release it is
        // announced as gone.
        modificadores();
    }
    return wl_display_flush(ecra_) >= 0;
}

}  // namespace ravoqt
