#pragma once

#include <optional>
#include <string>

#include "plataforma/clipboard.hpp"

namespace ravoqt {

// The page's copies on the clipboard of GTK's default display (escrever_copia of
// clipboard_x11.hpp), on X11 and on Wayland alike. With the test probe on, each copy is noted
// first ("copia": the text and the HTML, or their sizes when together they pass 64 KiB).
class EscritaClipboardGtk final : public EscritaClipboard {
  public:
    Resultado<> escrever(std::string texto, std::optional<std::string> html) override;
};

}  // namespace ravoqt
