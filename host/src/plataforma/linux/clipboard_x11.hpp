#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pedido_copia.hpp"
#include "plataforma/clipboard.hpp"

namespace ravoqt {

class LigacaoX11;

// Paths named by a "text/uri-list" or "x-special/gnome-copied-files" target (the latter starts
// with a "copy" or "cut" line). Empty when any entry is not a local file. At most `maximo` paths
// are read; `cortado`, when given, tells whether more followed.
std::vector<std::string> caminhos_de_uris(std::string_view dados,
                                          std::size_t maximo = static_cast<std::size_t>(-1),
                                          bool* cortado = nullptr);

// A "text/html" target as UTF-8: browsers may send it as UTF-16 (with or without a byte order
// mark); UTF-8 data is left as it is.
std::string html_em_utf8(std::string_view dados);

// The "text/html" flavour of a copy: the HTML as given, after a UTF-8 charset declaration (unless
// it starts with that one already). The X target names no character set, and programs that read
// HTML without one take it as Latin-1, as browsers expect them to; browsers put this same
// declaration in front of the HTML they place there.
std::string html_com_codificacao(std::string html);

// Put a copy on the X CLIPBOARD, as the page's formatter made it: "text/html" with the HTML's
// bytes untouched after the charset declaration of html_com_codificacao (when there is HTML),
// and GTK's UTF-8 text targets for the text. GTK's own
// clipboard window owns the selection, so it stays on offer after our window hides, until
// another program copies. On the main loop; false when the X server refused the ownership.
bool escrever_copia(GdkDisplay* ecra, PedidoCopia pedido);

// On X11 a copy lives in the program that made it. At exit, while the clipboard still holds our
// copy, hand it (every flavour) to the clipboard manager when one runs, so that it outlives the
// program. On the main loop, before the display closes.
void guardar_copia_ao_sair(GdkDisplay* ecra);

// The X CLIPBOARD for the capture. The owner-change signal (XFixes) bumps the sequence number;
// the read runs on the GTK main loop with GtkClipboard's asynchronous requests (TARGETS first,
// then only what is offered), while the calling thread waits with a bound. An owner that never
// answers therefore holds neither the main loop nor the caller beyond the bound, and while its
// read is still outstanding later reads of the same content wait on it instead of piling up new
// requests. A wait that sees another owner take the clipboard reads that owner instead. Created
// on the main loop; the other calls come from any thread.
class ClipboardX11 final : public Clipboard {
  public:
    explicit ClipboardX11(GdkDisplay* ecra);
    ~ClipboardX11() override;
    ClipboardX11(const ClipboardX11&) = delete;
    ClipboardX11& operator=(const ClipboardX11&) = delete;

    std::uint32_t numero_sequencia() override;
    std::int64_t janela_da_frente() override;
    std::optional<ConteudoClipboard> ler(std::chrono::milliseconds limite) override;

    struct Leitura;

  private:
    // The outstanding read of the content at `sequencia`, or a new one started on the main loop.
    std::shared_ptr<Leitura> leitura_de(std::uint32_t sequencia);

    static GdkFilterReturn filtrar(GdkXEvent* evento_x, GdkEvent* evento, gpointer dados);

    GtkClipboard* clipboard_;
    gulong ligacao_sinal_ = 0;
    // Transfers to our selection windows, watched on the main loop: the bytes each has brought
    // so far, and whether it was stopped at the bound.
    struct Transferencia {
        std::uint64_t bytes = 0;
        bool incremental = false;
        bool parada = false;
    };
    std::unordered_map<unsigned long, Transferencia> transferencias_;  // NOLINT(google-runtime-int)
    std::unique_ptr<LigacaoX11> ligacao_frente_;  // where the front window is asked for
    std::atomic<std::uint32_t> sequencia_{0};
    std::mutex trinco_;
    std::shared_ptr<Leitura> em_curso_;
};

}  // namespace ravoqt
