// What the capture reads off the clipboard, from any program: the HTML flavour with or without
// its "HTML Format" header and StartHTML offset (html_do_clipboard), the X text/html target in
// any encoding (html_em_utf8) and the file lists of text/uri-list and
// x-special/gnome-copied-files (caminhos_de_uris).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "alvo.hpp"
#include "captura.hpp"
#include "plataforma/linux/clipboard_x11.hpp"
#include "unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    using namespace ravoqt;
    using fuzz::exigir;
    const std::string_view bytes = fuzz::como_texto(dados, tamanho);

    if (const auto html = html_do_clipboard(bytes)) {
        // Whatever was cut, what reaches the page is valid UTF-8, not blank, and no longer than
        // what was read once repaired.
        exigir(utf8_reparado(*html) == *html);
        exigir(!html->empty() && html->size() <= utf8_reparado(bytes).size());
    }
    const auto linha = bytes.substr(0, bytes.find('\n'));
    (void)ler_start_html(linha);

    // UTF-16 (with a mark, or markup whose second byte is NUL) comes out as valid UTF-8; any
    // other text is handed on untouched, and html_do_clipboard repairs it, as the capture does.
    const std::string utf8 = html_em_utf8(bytes);
    exigir(utf8 == bytes || utf8_reparado(utf8) == utf8);
    if (const auto html = html_do_clipboard(utf8)) exigir(utf8_reparado(*html) == *html);

    for (const auto& caminho : caminhos_de_uris(bytes)) {
        exigir(!caminho.empty() && caminho.find('\0') == std::string::npos);
    }
    return 0;
}
