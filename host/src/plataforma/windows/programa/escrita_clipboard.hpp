#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plataforma/clipboard.hpp"

namespace ravoqt {

// Writing the clipboard natively, for the page's copy (the shell operation that
// registar_escrita_clipboard registers).

// The "HTML Format" block of `html` (UTF-8): the header with the byte offsets of the HTML and of
// the fragment (ten digits each), then the HTML with its fragment between <!--StartFragment-->
// and <!--EndFragment-->. A fragment or a document without the markers gets them: around the
// body's content, or around the whole text wrapped in <html><body>.
std::string bloco_html_format(std::string_view html);

// Replace the clipboard's content with `texto` (CF_UNICODETEXT) and, when given, `html` ("HTML
// Format"). `dono` is the window that owns the clipboard afterwards. The error's text on failure.
std::optional<std::string> escrever_clipboard(HWND dono, std::string_view texto,
                                              const std::optional<std::string>& html);

// The page's copies through escrever_clipboard, owned by the window `dono` gives at the time
// of each copy (the shell's window; none before it exists).
class EscritaClipboardWin32 final : public EscritaClipboard {
  public:
    explicit EscritaClipboardWin32(std::function<HWND()> dono) : dono_(std::move(dono)) {}

    Resultado<> escrever(std::string texto, std::optional<std::string> html) override;

  private:
    std::function<HWND()> dono_;
};

}  // namespace ravoqt
