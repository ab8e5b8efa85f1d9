#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/resultado.hpp"

namespace ravoqt {

// What one read of the clipboard found. Every field is optional: absent means the format was not
// offered, or could not be fetched or locked.
struct ConteudoClipboard {
    // Copied files, as UTF-8 paths in the clipboard's order. An implementation abandons the whole
    // list (leaves it empty) when any name cannot be read. When it holds at least one path the
    // other two fields need not be read at all.
    std::vector<std::string> ficheiros;
    // The raw bytes of the HTML format, untouched: on Windows the whole "HTML Format" block with
    // its header and any trailing NULs; on Linux the "text/html" target, converted to UTF-8.
    std::optional<std::string> html;
    // The plain text as UTF-8, not yet cut at a NUL (the caller does that).
    std::optional<std::string> texto;
    // True when the file list held more paths than a listing shows, and only those were read.
    bool ficheiros_cortados = false;
    // True when the owner offered more than a capture reads (maximo_clipboard): the reading was
    // given up, and the other fields are empty.
    bool grande_demais = false;
};

// Clipboard reading for the capture, plus the two facts it compares around the copy.
// Windows: GetClipboardSequenceNumber, GetForegroundWindow, OpenClipboard/GetClipboardData/
// GlobalLock/DragQueryFileW. Linux: a counter bumped on owner change, _NET_ACTIVE_WINDOW, and the
// X CLIPBOARD read on the main loop while the caller waits with a bound.
class Clipboard {
  public:
    Clipboard() = default;
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;
    virtual ~Clipboard() = default;

    // Changes every time the clipboard's content changes.
    virtual std::uint32_t numero_sequencia() = 0;
    // Native handle of the window in front (an HWND or an X window id); 0 when there is none.
    virtual std::int64_t janela_da_frente() = 0;
    // One attempt to open the clipboard and read the best content it offers, files first, then
    // HTML, then text; it is closed again before returning. Returns nothing when the clipboard
    // could not be opened (held by another program, or its owner did not answer within `limite`);
    // the caller retries.
    virtual std::optional<ConteudoClipboard> ler(std::chrono::milliseconds limite) = 0;
};

// Clipboard writing, for a copy made in the page: the system clipboard's whole content becomes
// `texto` (plain text, UTF-8) and, when given, `html` (the HTML format, UTF-8), each exactly as
// given. Windows: CF_UNICODETEXT and "HTML Format", owned by our window. Linux: GTK's clipboard
// (X CLIPBOARD or the Wayland one), offered until another program copies. Called on the event
// loop; the failure's text is what the page is told.
class EscritaClipboard {
  public:
    EscritaClipboard() = default;
    EscritaClipboard(const EscritaClipboard&) = delete;
    EscritaClipboard& operator=(const EscritaClipboard&) = delete;
    virtual ~EscritaClipboard() = default;

    virtual Resultado<> escrever(std::string texto, std::optional<std::string> html) = 0;
};

}  // namespace ravoqt
