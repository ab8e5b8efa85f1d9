// The Windows program's pieces that run without a web engine: the page built into the program
// (decompressed with the cross-built Brotli) as the shell serves it, and the native clipboard
// write read back through the real clipboard.
#include <WebView2.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "definicoes.hpp"
#include "pagina/recursos.hpp"
#include "pagina/script_ponte.hpp"
#include "pedido_copia.hpp"
#include "plataforma/windows/programa/com.hpp"
#include "plataforma/windows/programa/escrita_clipboard.hpp"
#include "plataforma/windows/programa/falhas_webview2.hpp"
#include "plataforma/windows/programa/shell_webview2.hpp"
#include "servidor_web.hpp"

namespace ravoqt {
namespace {

TEST(PaginaWindows, EveryEmbeddedFileDecompressesToItsSizeAndIsServedWithItsType) {
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(recursos_embutidos().empty());
    bool tem_js = false;
    for (const RecursoEmbutido& r : recursos_embutidos()) {
        SCOPED_TRACE(std::string(r.caminho));
        // The same loader is used twice: called directly, to compare the decompressed size with
        // the recorded one, and passed to servir_pagina, whose body must then equal these bytes.
        // The path is appended straight to the host, so it has to bring its own leading slash.
        const auto ficheiro = ficheiro_da_pagina(r.caminho);
        ASSERT_TRUE(ficheiro);
        EXPECT_EQ(ficheiro->dados.size(), r.tamanho);
        const RespostaWeb resposta =
            servir_pagina("GET", "http://ravoqt.localhost" + std::string(r.caminho),
                          origens_webview2, ficheiro_da_pagina);
        EXPECT_EQ(resposta.estado, 200);
        EXPECT_EQ(resposta.cabecalho("Content-Type"), std::string(r.tipo));
        EXPECT_EQ(resposta.corpo, ficheiro->dados);
        tem_js = tem_js || r.caminho.ends_with(".js");
    }
    // Guards against a table that is consistent in itself but was built without the page's
    // scripts.
    EXPECT_TRUE(tem_js);
}

TEST(PaginaWindows, EntryDocumentIsTheRealPageWithThePolicyHeader) {
    const RespostaWeb r = servir_pagina("GET", "http://ravoqt.localhost/index.html",
                                        origens_webview2, ficheiro_da_pagina);
    // The header and body checks below mean little for an error answer, so the test stops here on
    // any other status.
    ASSERT_EQ(r.estado, 200);
    EXPECT_EQ(r.cabecalho("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r.cabecalho("Content-Security-Policy"), std::string(politica_conteudo));
    EXPECT_NE(r.corpo.find("id=\"raiz\""), std::string::npos);
    // A file the page does not have, and a damaged one, are not served.
    EXPECT_EQ(
        servir_pagina("GET", "http://ravoqt.localhost/x.js", origens_webview2, ficheiro_da_pagina)
            .estado,
        404);
    // The entry is copied and only the copy's span is pointed at the junk, so the embedded table
    // stays intact for other tests. The junk has the original's length, which leaves the content
    // as the only thing wrong. The string must outlive the span that looks into it.
    RecursoEmbutido danificado = recursos_embutidos().front();
    const std::string lixo(danificado.comprimido.size(), 'x');
    danificado.comprimido = std::span<const unsigned char>(
        reinterpret_cast<const unsigned char*>(lixo.data()), lixo.size());  // NOLINT
    EXPECT_FALSE(descomprimir(danificado));
}

TEST(PaginaWindows, BridgeScriptTalksToTheWebViewChannel) {
    const auto script = script_ponte();
    // The script comes as an optional, and an empty one would make the searches below invalid.
    ASSERT_TRUE(script);
    EXPECT_NE(script->find("__RAVOQT__"), std::string::npos);
    // The channel's address follows the page's origin: http://ipc.localhost under WebView2.
    EXPECT_NE(script->find("ipc.localhost"), std::string::npos);
}

// A handler the web view calls answers a failure for an exception instead of unwinding through
// the web view's own frames.
TEST(Com, AnExceptionInAHandlerBecomesAFailedResult) {
    // Shows that the failure came from the handler running exactly once, and not from Invoke
    // giving up before calling it. The lambda holds it by reference, so it is declared first. That
    // lambda spells out its HRESULT return type because a body that only throws would deduce void.
    int chamadas = 0;
    auto lanca = com::tratador<ICoreWebView2ExecuteScriptCompletedHandler>(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, [&](HRESULT, LPCWSTR) -> HRESULT {
            ++chamadas;
            throw std::runtime_error("falhou");
        });
    // S_FALSE differs from the usual S_OK, so getting it back proves that a handler's own result
    // is passed through unchanged.
    auto responde = com::tratador<ICoreWebView2ExecuteScriptCompletedHandler>(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_FALSE; });
    EXPECT_EQ(lanca->Invoke(S_OK, L"null"), E_UNEXPECTED);
    EXPECT_EQ(chamadas, 1);
    EXPECT_EQ(responde->Invoke(S_OK, L"null"), S_FALSE);
}

// Each reason the web view cannot start is told as itself: "not found" is a missing runtime
// only when none is installed at all, otherwise one too old for the program.
TEST(FalhasWebView2, EachCreationFailureHasItsOwnReason) {
    struct Caso {
        HRESULT codigo;
        bool instalado;
        FalhaWebView2 falha;
    };
    // The first two rows share one code and differ only in whether a runtime is installed, which
    // decides between absent and too old. Two different codes lead to the folder being in use, and
    // a code with no rule of its own falls to outra.
    for (const Caso& c : {
             Caso{HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), false, FalhaWebView2::runtime_ausente},
             Caso{HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), true, FalhaWebView2::runtime_antigo},
             Caso{HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED), false,
                  FalhaWebView2::runtime_ausente},
             Caso{HRESULT_FROM_WIN32(ERROR_INVALID_STATE), true, FalhaWebView2::pasta_em_uso},
             Caso{E_ACCESSDENIED, true, FalhaWebView2::pasta_em_uso},
             Caso{E_OUTOFMEMORY, true, FalhaWebView2::outra},
         }) {
        EXPECT_EQ(classificar_falha_webview2(c.codigo, c.instalado), c.falha)
            << std::hex << c.codigo;
    }
    // The texts differ, in both languages, and the unknown one names its code.
    for (const bool ingles : {false, true}) {
        // A set drops duplicates, so it reaches four entries only if no two reasons share a text.
        // The same code is passed for all of them, so the code cannot be what makes them differ.
        std::set<std::wstring> textos;
        for (const auto f : {FalhaWebView2::runtime_ausente, FalhaWebView2::runtime_antigo,
                             FalhaWebView2::pasta_em_uso, FalhaWebView2::outra}) {
            textos.insert(texto_falha_webview2(f, ingles, E_OUTOFMEMORY));
        }
        EXPECT_EQ(textos.size(), 4U);
        // E_OUTOFMEMORY is 0x8007000E; the text must show it with upper-case digits.
        EXPECT_NE(
            texto_falha_webview2(FalhaWebView2::outra, ingles, E_OUTOFMEMORY).find(L"0x8007000E"),
            std::wstring::npos);
    }
}

// ---- the "HTML Format" block ----

struct Deslocamentos {
    // Positions counted in bytes from the start of the block, not in characters.
    std::size_t start_html, end_html, start_fragment, end_fragment;
};

// Reads the number after each field name; strtoull stops at the line end. Base 10 is given
// explicitly because the numbers are padded with zeros, and automatic detection would take
// 0000000105 as octal.
Deslocamentos ler_cabecalho(const std::string& bloco) {
    auto valor = [&](const char* nome) {
        const std::size_t i = bloco.find(nome);
        EXPECT_NE(i, std::string::npos) << nome;
        return static_cast<std::size_t>(
            std::strtoull(bloco.c_str() + i + std::strlen(nome), nullptr, 10));
    };
    return {valor("StartHTML:"), valor("EndHTML:"), valor("StartFragment:"), valor("EndFragment:")};
}

TEST(HtmlFormat, HeaderOffsetsPointExactlyAtTheHtmlAndTheFragment) {
    struct Caso {
        std::string html;
        std::string fragmento;  // what must lie between StartFragment and EndFragment
    };
    // Ç takes two bytes in UTF-8 and € three, so an offset counted in characters would fall 3
    // short after them and fail the checks below.
    const std::string tabela = "<table><tr><td>Ç€</td><td>1</td></tr></table>";
    for (const Caso& c : {
             // The four inputs are a bare fragment that has to be wrapped, a document whose
             // upper-case BODY tag carries an attribute, one that already has the markers, and an
             // empty text, for which both fragment offsets coincide.
             Caso{tabela, tabela},
             Caso{"<html><BODY class=\"x\">" + tabela + "</BODY></html>", tabela},
             Caso{"<html><body><!--StartFragment-->" + tabela + "<!--EndFragment--></body></html>",
                  tabela},
             Caso{"", ""},
         }) {
        SCOPED_TRACE(c.html);
        const std::string bloco = bloco_html_format(c.html);
        const Deslocamentos d = ler_cabecalho(bloco);
        EXPECT_TRUE(bloco.starts_with("Version:0.9\r\nStartHTML:0000000105\r\n"));
        // The header has a constant length because its numbers are padded to ten digits. Its lines
        // take 13 + 22 + 20 + 26 + 24 = 105 bytes, line ends included, so the HTML starts there
        // whatever its size.
        EXPECT_EQ(d.start_html, 105U);
        EXPECT_EQ(d.end_html, bloco.size());
        // Stops here when the offsets are reversed, as the unsigned subtraction below would wrap
        // to a huge length.
        ASSERT_LE(d.start_fragment, d.end_fragment);
        EXPECT_EQ(bloco.substr(d.start_fragment, d.end_fragment - d.start_fragment), c.fragmento);
        // The markers lie just outside the fragment: the start offset comes right after one and
        // the end offset right before the other.
        EXPECT_TRUE(bloco.substr(0, d.start_fragment).ends_with("<!--StartFragment-->"));
        EXPECT_TRUE(bloco.substr(d.end_fragment).starts_with("<!--EndFragment-->"));
    }
    // Byte-exact for a plain fragment: the wrapping other programs expect.
    EXPECT_EQ(bloco_html_format("<b>x</b>"),
              "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000185\r\n"
              "StartFragment:0000000141\r\nEndFragment:0000000149\r\n"
              "<html>\r\n<body>\r\n<!--StartFragment--><b>x</b><!--EndFragment-->\r\n</body>\r\n"
              "</html>");
}

// ---- the clipboard, written and read back for real ----

std::optional<std::string> ler_formato(UINT formato) {
    // Stays empty when the clipboard cannot be opened, the format is absent or its memory cannot
    // be locked. The bytes are copied before the clipboard closes, since the handle belongs to the
    // clipboard and is therefore unlocked but not freed. GlobalSize may exceed what was written,
    // so callers compare only the leading part.
    std::optional<std::string> r;
    if (OpenClipboard(nullptr) == FALSE) return r;
    if (HANDLE dados = GetClipboardData(formato)) {
        if (const void* p = GlobalLock(dados)) {
            r = std::string(static_cast<const char*>(p), GlobalSize(dados));
            GlobalUnlock(dados);
        }
    }
    CloseClipboard();
    return r;
}

TEST(EscritaClipboard, WritesUnicodeTextAndHtmlFormatThatReadBackByteExact) {
    const std::string texto = "Nome\tValor\r\nAçaí\t1,5 €";
    const std::string html = "<table><tr><td>Açaí</td><td>1,5 €</td></tr></table>";
    // An empty optional is the success answer here; a value would describe the failure.
    ASSERT_EQ(escrever_clipboard(nullptr, texto, html), std::nullopt);

    const auto unicode = ler_formato(CF_UNICODETEXT);
    ASSERT_TRUE(unicode);
    const std::wstring esperado = L"Nome\tValor\r\nAçaí\t1,5 €";
    // Checked before the raw reads below: the block must hold the text and its terminating NUL.
    // More is allowed, as an allocation may be rounded up.
    ASSERT_GE(unicode->size(), (esperado.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(
        std::wstring(reinterpret_cast<const wchar_t*>(unicode->data()), esperado.size()),  // NOLINT
        esperado);
    EXPECT_EQ(reinterpret_cast<const wchar_t*>(unicode->data())[esperado.size()], L'\0');  // NOLINT

    // Registering a name again returns the number it already has, so this finds the block stored
    // under the same name by the writer.
    const auto bloco = ler_formato(RegisterClipboardFormatW(L"HTML Format"));
    ASSERT_TRUE(bloco);
    const std::string esperado_html = bloco_html_format(html);
    // Strictly greater, because the byte right after the block is read below and must be the
    // terminating NUL.
    ASSERT_GT(bloco->size(), esperado_html.size());
    EXPECT_EQ(bloco->substr(0, esperado_html.size()), esperado_html);
    EXPECT_EQ((*bloco)[esperado_html.size()], '\0');

    // Text alone replaces both: no stale HTML stays behind.
    ASSERT_EQ(escrever_clipboard(nullptr, "só texto", std::nullopt), std::nullopt);
    EXPECT_FALSE(ler_formato(RegisterClipboardFormatW(L"HTML Format")));
    EXPECT_TRUE(ler_formato(CF_UNICODETEXT));
}

TEST(EscritaClipboard, TextThatIsNotUtf8ReachesTheClipboardWithReplacementCharacters) {
    // 0xFF can never occur in UTF-8 and becomes one replacement character. The last two bytes
    // begin a three-byte sequence that is cut off, and together they become a single one, not two.
    // The valid characters between them survive.
    ASSERT_EQ(escrever_clipboard(nullptr, "a\xff\tb\xE2\x82", std::nullopt), std::nullopt);
    const auto unicode = ler_formato(CF_UNICODETEXT);
    ASSERT_TRUE(unicode);
    const std::wstring esperado = L"a\uFFFD\tb\uFFFD";
    ASSERT_GE(unicode->size(), (esperado.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(
        std::wstring(reinterpret_cast<const wchar_t*>(unicode->data()), esperado.size()),  // NOLINT
        esperado);
}

// The page's operations as the web server keeps them, called at once.
class OperacoesImediatas final : public Operacoes {
  public:
    void registar_operacao(std::string nome, OperacaoShell operacao) override {
        // Registering a name a second time replaces the earlier operation.
        operacoes_[std::move(nome)] = std::move(operacao);
    }
    Resposta invocar(const std::string& nome, std::string corpo) {
        std::optional<Resposta> resposta;
        // An unregistered name throws from at(). The answer callback refers to a local, so this
        // works only for operations that answer before they return; one that did not would make
        // value() throw.
        operacoes_.at(nome)(std::move(corpo), [&](Resposta r) { resposta = std::move(r); });
        return std::move(resposta).value();
    }

  private:
    std::map<std::string, OperacaoShell> operacoes_;
};

TEST(EscritaClipboard, TheCopyOperationWritesTheBodysFlavoursAndRefusesABadBody) {
    OperacoesImediatas operacoes;
    // The window is asked for through a function; here it yields none, so the clipboard is written
    // without an owner window.
    EscritaClipboardWin32 escrita([] { return HWND{nullptr}; });
    registar_escrita_clipboard(operacoes, escrita);
    const std::string nome(operacao_escrever_clipboard);
    const std::string html = "<table><tr><td>Açaí</td></tr></table>";
    // The body is built by the same function that defines the request's format, so the test covers
    // writing and reading it together.
    ASSERT_TRUE(std::holds_alternative<RespostaJson>(
        operacoes.invocar(nome, corpo_pedido_copia("Açaí", html))));
    const auto bloco = ler_formato(RegisterClipboardFormatW(L"HTML Format"));
    ASSERT_TRUE(bloco);
    EXPECT_EQ(bloco->substr(0, bloco_html_format(html).size()), bloco_html_format(html));

    // Without HTML the operation has to clear the earlier block as well, like the direct call.
    ASSERT_TRUE(std::holds_alternative<RespostaJson>(
        operacoes.invocar(nome, corpo_pedido_copia("só texto", std::nullopt))));
    EXPECT_FALSE(ler_formato(RegisterClipboardFormatW(L"HTML Format")));

    // The second body needs its explicit length: 4 + 1 + 3 + 4 + 1 = 13 bytes, where counting up
    // to the first NUL would stop at 5. Its final "a" is a separate literal because a is a
    // hexadecimal digit and would otherwise be read as part of the escape before it.
    for (const std::string_view mau : {std::string_view(R"({"texto":"a","html":null})"),
                                       std::string_view("RQC1\x05\0\0\0\xff\xff\xff\xff"
                                                        "a",
                                                        13)}) {
        const Resposta r = operacoes.invocar(nome, std::string(mau));
        // Checked before std::get, which throws when the answer holds another alternative.
        ASSERT_TRUE(std::holds_alternative<ErroShell>(r));
        EXPECT_TRUE(std::get<ErroShell>(r).texto.starts_with("invalid args"));
    }
}

}  // namespace
}  // namespace ravoqt
