#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plataforma/clipboard.hpp"
#include "plataforma/teclado.hpp"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace ravoqt {

// Largest clipboard content a capture reads; a bigger one counts as not offered.
inline constexpr std::size_t maximo_clipboard_wayland = std::size_t{64} << 20U;

// The clipboard types a capture asks for, by priority: files, then HTML, then text. Each list is
// in the order a type is preferred within its kind.
inline constexpr std::string_view tipos_ficheiros[] = {"text/uri-list",
                                                       "x-special/gnome-copied-files"};
inline constexpr std::string_view tipos_html[] = {"text/html"};
inline constexpr std::string_view tipos_texto[] = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                   "text/plain", "TEXT", "STRING"};

// The first of `preferidos` that `oferecidos` holds; nothing when none is.
std::optional<std::string> tipo_preferido(std::span<const std::string_view> preferidos,
                                          const std::vector<std::string>& oferecidos);

// Linux input-event code (linux/input-event-codes.h) of a Windows virtual-key code, for the keys
// a capture sends: Shift, Ctrl, Alt, the two Windows keys, letters. Nothing for the rest.
std::optional<std::uint32_t> codigo_evdev(std::uint16_t codigo_windows);

// Reads everything from `fd` until its end, before `prazo` and within `maximo` bytes. Nothing when
// the writer did not finish in time or wrote more; a wait that ran out returns only once `prazo`
// has passed, so a caller can tell a silent writer from one that wrote too much.
std::optional<std::string> ler_ate_ao_fim(int fd, std::chrono::steady_clock::time_point prazo,
                                          std::size_t maximo);

// A connection of the program's own to the Wayland compositor, beside GTK's, with a thread that
// dispatches its events. It watches the clipboard through data control (no focus needed) and
// holds a virtual keyboard, each when the compositor offers it.
class LigacaoWayland {
  public:
    // Connects to the compositor GTK uses ($WAYLAND_DISPLAY); nothing when that fails.
    static std::unique_ptr<LigacaoWayland> ligar();
    ~LigacaoWayland();
    LigacaoWayland(const LigacaoWayland&) = delete;
    LigacaoWayland& operator=(const LigacaoWayland&) = delete;

    bool tem_controlo_dados() const { return dispositivo_ != nullptr; }
    bool tem_teclado_virtual() const { return teclado_ != nullptr; }

    // Changes every time the selection changes.
    std::uint32_t numero_sequencia() const { return sequencia_.load(); }
    // The selection's content by priority; an empty content when nothing is on offer; nothing
    // when its owner did not answer within `limite`.
    std::optional<ConteudoClipboard> ler(std::chrono::milliseconds limite);
    // Keys to the focused program through the virtual keyboard. The keyboard's modifiers are
    // cleared first, and a release of a key it does not hold is not sent.
    bool enviar(std::span<const EventoTecla> eventos);

    // Event listeners (called by libwayland on the dispatch thread).
    struct Ouvintes;

  private:
    LigacaoWayland() = default;
    void despachar();
    std::optional<std::string> ler_tipo(zwlr_data_control_offer_v1* oferta, const std::string& tipo,
                                        std::chrono::steady_clock::time_point prazo);
    bool preparar_teclado();

    wl_display* ecra_ = nullptr;
    wl_registry* registo_ = nullptr;
    wl_seat* assento_ = nullptr;
    zwlr_data_control_manager_v1* gestor_dados_ = nullptr;
    zwlr_data_control_device_v1* dispositivo_ = nullptr;
    zwp_virtual_keyboard_manager_v1* gestor_teclado_ = nullptr;
    zwp_virtual_keyboard_v1* teclado_ = nullptr;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* mapa_ = nullptr;
    xkb_state* estado_teclas_ = nullptr;

    // Guards the offers below: the dispatch thread replaces them, capture threads read them.
    std::mutex trinco_;
    // Offers being described (data_offer, then their types), until a selection names one.
    std::vector<std::pair<zwlr_data_control_offer_v1*, std::vector<std::string>>> novas_;
    zwlr_data_control_offer_v1* oferta_ = nullptr;
    std::vector<std::string> tipos_;
    std::atomic<std::uint32_t> sequencia_{0};

    std::mutex trinco_teclado_;
    std::set<std::uint32_t> premidas_;

    int acordar_ = -1;
    std::atomic<bool> parar_{false};
    std::thread fio_;
};

}  // namespace ravoqt
