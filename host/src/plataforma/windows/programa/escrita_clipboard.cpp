/*
 * Puts text, and optionally HTML, on the Windows clipboard. HTML first gets its fragment markers,
 * then a header of byte offsets computed from where those markers ended up. A write opens the
 * clipboard, empties it, hands over one global memory block per format and closes it; the first
 * step that fails supplies the returned error.
 */
#include "plataforma/windows/programa/escrita_clipboard.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt {
namespace {

constexpr std::string_view marca_inicio = "<!--StartFragment-->";
constexpr std::string_view marca_fim = "<!--EndFragment-->";

// Tag names may come in either case, hence the comparison without case. It folds byte by byte,
// which is enough for the ASCII needles used here.
std::size_t procurar_sem_caixa(std::string_view texto, std::string_view agulha,
                               std::size_t desde = 0) {
    const auto it = std::search(texto.begin() + static_cast<std::ptrdiff_t>(desde), texto.end(),
                                agulha.begin(), agulha.end(), [](char a, char b) {
                                    return std::tolower(static_cast<unsigned char>(a)) ==
                                           std::tolower(static_cast<unsigned char>(b));
                                });
    return it == texto.end() ? std::string_view::npos
                             : static_cast<std::size_t>(it - texto.begin());
}

// The HTML with both fragment markers in it.
std::string com_marcas(std::string_view html) {
    if (html.find(marca_inicio) != std::string_view::npos &&
        html.find(marca_fim) != std::string_view::npos) {
        return std::string(html);
    }
    const std::size_t corpo = procurar_sem_caixa(html, "<body");
    // The tag may have attributes, so its end is the next '>' and not a fixed distance. In <BODY
    // class="a">x</BODY>, abre is 15 and fecha is 17, which leaves the one character x as the
    // fragment.
    const std::size_t abre = corpo == std::string_view::npos ? corpo : html.find('>', corpo);
    const std::size_t fecha = procurar_sem_caixa(html, "</body");
    // The last test keeps the length computed below from wrapping around when a closing tag comes
    // before the end of the opening one.
    if (abre != std::string_view::npos && fecha != std::string_view::npos && fecha > abre) {
        std::string r(html.substr(0, abre + 1));
        r += marca_inicio;
        r += html.substr(abre + 1, fecha - abre - 1);
        r += marca_fim;
        r += html.substr(fecha);
        return r;
    }
    std::string r = "<html>\r\n<body>\r\n";
    r += marca_inicio;
    r += html;
    r += marca_fim;
    r += "\r\n</body>\r\n</html>";
    return r;
}

// Moveable global memory holding `bytes`, for SetClipboardData (which then owns it).
HGLOBAL global_com(const void* bytes, std::size_t tamanho) {
    HGLOBAL memoria = GlobalAlloc(GMEM_MOVEABLE, tamanho);
    if (memoria == nullptr) return nullptr;
    // Moveable memory is known by a handle; it has an address to copy to only while locked.
    void* destino = GlobalLock(memoria);
    if (destino == nullptr) {
        GlobalFree(memoria);
        return nullptr;
    }
    std::memcpy(destino, bytes, tamanho);
    GlobalUnlock(memoria);
    return memoria;
}

// Reads the thread's last error, so call it before any other system call, such as GlobalFree, can
// replace that code.
std::string erro_sistema(std::string_view passo) {
    return std::string(passo) + " falhou (os error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

std::string bloco_html_format(std::string_view html) {
    const std::string corpo = com_marcas(html);
    // The offsets are padded to ten digits so that the header's length does not depend on their
    // values: 13 + 22 + 20 + 26 + 24 = 105. Any change to the format string has to change this
    // number as well.
    constexpr std::size_t cabecalho = 105;  // the header below, with ten-digit offsets
    // For <b>x</b> the wrapper puts the start marker at 16, so the fragment runs from 105 + 16 +
    // 20 = 141 to 149, after its 8 bytes. Offsets count UTF-8 bytes, not characters.
    const std::size_t inicio_fragmento = cabecalho + corpo.find(marca_inicio) + marca_inicio.size();
    const std::size_t fim_fragmento = cabecalho + corpo.find(marca_fim);
    char texto[cabecalho + 1];
    std::snprintf(texto, sizeof texto,
                  "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\n"
                  "StartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                  cabecalho, cabecalho + corpo.size(), inicio_fragmento, fim_fragmento);
    return std::string(texto, cabecalho) + corpo;
}

std::optional<std::string> escrever_clipboard(HWND dono, std::string_view texto,
                                              const std::optional<std::string>& html) {
    // Another program may hold the clipboard for a moment: try for about half a second.
    bool aberto = false;
    for (int tentativa = 0; tentativa < 25 && !aberto; ++tentativa) {
        aberto = OpenClipboard(dono) != FALSE;
        if (!aberto) Sleep(20);
    }
    if (!aberto) return erro_sistema("OpenClipboard");
    std::optional<std::string> erro;
    // Emptying comes before the first SetClipboardData, because it drops the old formats and makes
    // the opening window the owner.
    if (EmptyClipboard() == FALSE) {
        erro = erro_sistema("EmptyClipboard");
    } else {
        const std::wstring largo_texto = win32::largo(texto);
        // The size is in bytes and includes the NUL: "ab" needs 3 * 2 = 6.
        HGLOBAL g = global_com(largo_texto.c_str(), (largo_texto.size() + 1) * sizeof(wchar_t));
        // Once SetClipboardData succeeds the system owns the block, so it is freed here only on
        // failure.
        if (g == nullptr || SetClipboardData(CF_UNICODETEXT, g) == nullptr) {
            erro = erro_sistema("SetClipboardData(CF_UNICODETEXT)");
            if (g != nullptr) GlobalFree(g);
        }
        // HTML is tried only after the text is in place. If it fails, the error is returned
        // although the text stays on the clipboard.
        if (!erro && html) {
            const UINT formato = RegisterClipboardFormatW(L"HTML Format");
            const std::string bloco = bloco_html_format(*html);
            // Terminated by a NUL that EndHTML does not count.
            HGLOBAL h = formato != 0 ? global_com(bloco.c_str(), bloco.size() + 1) : nullptr;
            if (h == nullptr || SetClipboardData(formato, h) == nullptr) {
                erro = erro_sistema("SetClipboardData(HTML Format)");
                if (h != nullptr) GlobalFree(h);
            }
        }
    }
    // Reached on success and on failure alike, since other programs cannot open the clipboard
    // until it is closed.
    CloseClipboard();
    return erro;
}

Resultado<> EscritaClipboardWin32::escrever(std::string texto, std::optional<std::string> html) {
    // Calling an empty std::function would throw, so without one the owner is null.
    if (auto erro = escrever_clipboard(dono_ ? dono_() : nullptr, texto, html)) return Falha{*erro};
    return {};
}

}  // namespace ravoqt
