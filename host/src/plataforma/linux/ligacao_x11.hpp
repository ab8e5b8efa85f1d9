#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ravoqt {

// A connection to the X server of its own, beside GDK's (which only the main loop may use),
// opened at first use and kept: opening one costs a handshake with the server, and the capture
// asks several times per press, on its way to the clipboard. Any thread may use it, one at a
// time.
class LigacaoX11 {
  public:
    // `ecra`: the X display name; empty means $DISPLAY.
    explicit LigacaoX11(std::string ecra) : ecra_(std::move(ecra)) {}

    // `usar(Display*)` on the connection, its answer; nullopt when there is no connection.
    template <typename F>
    auto com(F&& usar) -> std::optional<decltype(usar(std::declval<Display*>()))> {
        const std::lock_guard trava(trinco_);
        if (!ligacao_) ligacao_.reset(XOpenDisplay(ecra_.empty() ? nullptr : ecra_.c_str()));
        if (!ligacao_) return std::nullopt;
        return usar(ligacao_.get());
    }

  private:
    struct Fechar {
        void operator()(Display* ligacao) const { XCloseDisplay(ligacao); }
    };
    std::string ecra_;
    std::mutex trinco_;
    std::unique_ptr<Display, Fechar> ligacao_;
};

}  // namespace ravoqt
