#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "entrada.hpp"

namespace ravoqt {

// A value guarded by a lock of its own. The lock is held only inside these calls.
template <typename T>
class Guardado {
  public:
    Guardado() = default;
    explicit Guardado(T inicial) : valor_(std::move(inicial)) {}

    T ler() const {
        std::lock_guard<std::mutex> trinco(mutex_);
        return valor_;
    }
    void por(T novo) {
        std::lock_guard<std::mutex> trinco(mutex_);
        valor_ = std::move(novo);
    }
    // Take the value out, leaving a default-constructed one.
    T tirar() {
        std::lock_guard<std::mutex> trinco(mutex_);
        return std::exchange(valor_, T{});
    }
    // Run `f` on the value with the lock held; `f` must not take another lock of Estado nor call
    // the window shell.
    template <typename F>
    auto com(F&& f) {
        std::lock_guard<std::mutex> trinco(mutex_);
        return std::forward<F>(f)(valor_);
    }

  private:
    mutable std::mutex mutex_;
    T valor_{};
};

inline constexpr std::string_view atalho_reserva = "Ctrl+Shift+Alt+C";
inline constexpr std::string_view atalho_win_z = "Win+Z";

// The host's one shared state: created before the window shell starts, alive until the process
// ends, reachable from every host thread. One lock per field; none is held while another is taken
// or while the window shell is called.
// Paths waiting for the next path batch. Later starts can hand over any number of them; more than
// a listing can ever show are dropped on arrival, and the batch says so (`cortado`).
struct CaminhosPendentes {
    std::vector<std::string> caminhos;
    bool cortado = false;
};

struct Estado {
    Guardado<CaminhosPendentes> caminhos_pendentes;
    // The real bytes of the paths of the entry delivered last whose names are not UTF-8 (a Linux
    // file name is any bytes): the page has them with U+FFFD in place of the stray bytes, and
    // asks for them back by that text. Keyed by the text the page has.
    Guardado<std::unordered_map<std::string, std::vector<std::string>>> caminhos_nativos;
    Guardado<std::optional<Entrada>> entrada_pendente;
    std::atomic<std::uint64_t> geracao{0};
    Guardado<std::string> atalho{std::string(atalho_reserva)};
};

}  // namespace ravoqt
