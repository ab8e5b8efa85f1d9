// The clipboard service against Wine's clipboard, filled by another process.
#include "plataforma/windows/clipboard_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "captura.hpp"
#include "plataforma/windows/sistema_win32.hpp"
#include "processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

using testes::Ajudante;
using testes::Evento;

// Another process puts MODE's content on the clipboard and stays until the test is done.
class DonoDoClipboard {
  public:
    explicit DonoDoClipboard(const std::wstring& modo)
        : pronto_(L"pronto"),
          fim_(L"fim"),
          ajudante_({L"clipboard", modo, pronto_.nome(), fim_.nome()}) {}
    DonoDoClipboard(const DonoDoClipboard&) = delete;
    DonoDoClipboard& operator=(const DonoDoClipboard&) = delete;
    DonoDoClipboard(DonoDoClipboard&&) = delete;
    DonoDoClipboard& operator=(DonoDoClipboard&&) = delete;
    // Also covers a failed ASSERT, which returns from the test before terminar() is reached, so
    // the helper is still told to end. After terminar() it only signals the same event once more.
    ~DonoDoClipboard() { fim_.sinalizar(); }

    // The short circuit matters: if the helper never started, there is nobody to signal the event
    // and no point in waiting for it.
    bool pronto() { return ajudante_.arrancou() && pronto_.esperar(); }
    // Signals before waiting, since the helper stays until fim_ is set. The result is the helper's
    // own, which the tests compare with 0.
    int terminar() {
        fim_.sinalizar();
        return ajudante_.esperar();
    }

  private:
    // Declaration order is initialisation order: both events must exist before ajudante_ starts
    // with their names as arguments. Destruction runs in reverse, so the events outlive the helper
    // object.
    Evento pronto_;
    Evento fim_;
    Ajudante ajudante_;
};

// Reads with the capture's own retries (another process may hold the clipboard a moment).
std::optional<ConteudoClipboard> ler(ClipboardWin32& clipboard) {
    for (int i = 0; i < tentativas_abrir_clipboard; ++i) {
        if (auto lido = clipboard.ler(std::chrono::milliseconds(100))) return lido;
        Sleep(5);
    }
    // Every attempt failed. The tests assert has_value() before they dereference the result.
    return std::nullopt;
}

TEST(ClipboardWin32, FilesComeFirstAndTheRestIsNotRead) {
    ClipboardWin32 clipboard;
    // Taken before the helper starts, so that its writing is what moves the number. The check
    // below asks only for a different value, because one fill may advance it by several steps.
    const std::uint32_t antes = clipboard.numero_sequencia();
    DonoDoClipboard dono(L"ficheiros");
    ASSERT_TRUE(dono.pronto());
    EXPECT_NE(clipboard.numero_sequencia(), antes);

    const auto lido = ler(clipboard);
    ASSERT_TRUE(lido.has_value());
    ASSERT_EQ(lido->ficheiros.size(), 3U);
    EXPECT_EQ(lido->ficheiros[0], "C:\\windows\\win.ini");
    EXPECT_EQ(lido->ficheiros[1], "C:\\pasta com espaços\\ação.csv");
    // The unpaired surrogate in the third name arrives as U+FFFD.
    EXPECT_EQ(lido->ficheiros[2], "C:\\pasta\\x\xEF\xBF\xBDy.txt");
    EXPECT_FALSE(lido->html.has_value());
    EXPECT_FALSE(lido->texto.has_value());
    EXPECT_EQ(dono.terminar(), 0);
}

TEST(ClipboardWin32, HtmlFormatIsReadWholeAndTextBesideIt) {
    ClipboardWin32 clipboard;
    DonoDoClipboard dono(L"html");
    ASSERT_TRUE(dono.pronto());
    const auto lido = ler(clipboard);
    ASSERT_TRUE(lido.has_value());
    EXPECT_TRUE(lido->ficheiros.empty());
    ASSERT_TRUE(lido->html.has_value());
    // Every byte of the block: the header, the document and its NUL.
    EXPECT_TRUE(lido->html->starts_with("Version:0.9\r\nStartHTML:0000000105\r\n"));
    EXPECT_NE(lido->html->find("<td>ção</td>"), std::string::npos);
    // The raw text may still carry its NUL and what follows it. Without a NUL, find gives npos and
    // substr keeps everything; a missing text compares as empty and fails the check.
    EXPECT_EQ(lido->texto.value_or("").substr(0, lido->texto.value_or("").find('\0')),
              "texto simples\r\nsegunda linha");

    // What the capture makes of it: the HTML from its StartHTML offset, the text beside it.
    const Entrada entrada = entrada_do_clipboard(
        lido, [](const std::string&) { return std::optional<ItemFicheiro>(); });
    const auto* clip = std::get_if<EntradaClipboard>(&entrada);
    ASSERT_NE(clip, nullptr);
    // StartHTML is 105, so the first 105 bytes, the header, are gone, and so is the final NUL.
    EXPECT_EQ(clip->html.value_or(""),
              "<html><body><table><tr><td>a</td><td>ção</td></tr></table></body></html>");
    EXPECT_EQ(clip->texto.value_or(""), "texto simples\r\nsegunda linha");
    // No files is an absent list here, while the reader's own result above has an empty vector.
    EXPECT_FALSE(clip->ficheiros.has_value());
    EXPECT_EQ(dono.terminar(), 0);
}

TEST(ClipboardWin32, TextIsCutAtItsFirstNul) {
    ClipboardWin32 clipboard;
    DonoDoClipboard dono(L"texto");
    ASSERT_TRUE(dono.pronto());
    const auto lido = ler(clipboard);
    ASSERT_TRUE(lido.has_value());
    EXPECT_FALSE(lido->html.has_value());
    ASSERT_TRUE(lido->texto.has_value());
    EXPECT_EQ(texto_do_clipboard(*lido->texto), "texto simples\r\nsegunda linha");
    EXPECT_EQ(dono.terminar(), 0);
}

TEST(ClipboardWin32, AnUnpairedSurrogateIsReadAsTheReplacementCharacter) {
    // 0xD800 is a high surrogate and needs a low one (0xDC00 to 0xDFFF) after it; b is not one, so
    // it stays unpaired.
    const std::wstring texto = std::wstring(L"a") + static_cast<wchar_t>(0xD800) + L"b";
    ASSERT_NE(OpenClipboard(nullptr), 0);
    EmptyClipboard();
    // SetClipboardData needs movable memory. Three characters and the terminator take 8 bytes.
    HGLOBAL memoria = GlobalAlloc(GMEM_MOVEABLE, (texto.size() + 1) * sizeof(wchar_t));
    ASSERT_NE(memoria, nullptr);
    std::memcpy(GlobalLock(memoria), texto.c_str(), (texto.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memoria);
    // On success the system owns the block, so it is not freed here.
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, memoria), nullptr);
    CloseClipboard();

    ClipboardWin32 clipboard;
    const auto lido = ler(clipboard);
    ASSERT_TRUE(lido.has_value());
    ASSERT_TRUE(lido->texto.has_value());
    // The literal is split because b is a hexadecimal digit and would otherwise be taken into the
    // \xBD escape.
    EXPECT_EQ(texto_do_clipboard(*lido->texto),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(ClipboardWin32, ABusyClipboardIsReportedAndLeftClosed) {
    ClipboardWin32 clipboard;
    {
        DonoDoClipboard dono(L"segurar");
        ASSERT_TRUE(dono.pronto());
        // One direct attempt, without the retries of ler(), as the helper holds the clipboard
        // until terminar().
        EXPECT_FALSE(clipboard.ler(std::chrono::milliseconds(100)).has_value());
        EXPECT_EQ(dono.terminar(), 0);
    }
    ASSERT_TRUE(ler(clipboard).has_value());
    // Closed again after the read: this thread (or anyone) can open it at once.
    ASSERT_NE(OpenClipboard(nullptr), 0);
    CloseClipboard();
}

TEST(ClipboardWin32, TellsTheForegroundWindow) {
    HWND janela = CreateWindowExW(0, L"STATIC", L"frente", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                  200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(janela, nullptr);
    SetForegroundWindow(janela);
    ClipboardWin32 clipboard;
    // The foreground may change only after SetForegroundWindow returns, so the condition is
    // polled. EXPECT, not ASSERT, lets a failure still reach DestroyWindow.
    EXPECT_TRUE(testes::bombear_ate([&] {
        return clipboard.janela_da_frente() ==
               static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(janela));
    }));
    DestroyWindow(janela);
}

}  // namespace
}  // namespace ravoqt::win32
