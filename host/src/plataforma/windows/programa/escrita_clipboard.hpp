#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "canal_comandos.hpp"
#include "pedido_copia.hpp"

namespace ravoqt {

// Writing the clipboard natively, for the page's copy (the window shell's operation
// operacao_escrever_clipboard).

// The "HTML Format" block of `html` (UTF-8): the header with the byte offsets of the HTML and of
// the fragment (ten digits each), then the HTML with its fragment between <!--StartFragment-->
// and <!--EndFragment-->. A fragment or a document without the markers gets them: around the
// body's content, or around the whole text wrapped in <html><body>.
std::string bloco_html_format(std::string_view html);

// Replace the clipboard's content with `texto` (CF_UNICODETEXT) and, when given, `html` ("HTML
// Format"). `dono` is the window that owns the clipboard afterwards. The error's text on failure.
std::optional<std::string> escrever_clipboard(HWND dono, std::string_view texto,
                                              const std::optional<std::string>& html);

// The operation: its body (ler_pedido_copia) → null. A bad body is the shell's own error; a
// clipboard that cannot be written rejects with the reason.
Resposta operacao_escrever(HWND dono, std::string_view corpo);

}  // namespace ravoqt
