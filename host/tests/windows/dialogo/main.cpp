// Test helper: looks at the windows another program shows (message boxes, its window, its tray
// icon) and at the clipboard.
//
//   dialogo procurar <title> <seconds>   waits for one; prints its text; exit 1 if none came
//   dialogo fechar <title>               presses OK on every one; prints how many there were
//   dialogo contar <title>               prints how many are open
//   dialogo area -                       prints the clipboard's text ("texto: ") and its
//                                        "HTML Format" block ("html: "), one line each
//   dialogo bandeja <class>              clicks the tray icon whose window has that class, as
//                                        the shell does (SendMessageTimeout, SMTO_ABORTIFHUNG,
//                                        5 s); exit 1 when the window is missing or does not answer
//   dialogo visivel <class> <seconds>    waits for the top-level window of that class to be
//                                        shown; exit 1 if it is not
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string estreito(const std::wstring& texto) {
    if (texto.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n,
                        nullptr, nullptr);
    return r;
}

std::wstring texto_de(HWND hwnd) {
    std::wstring t(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    t.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, t.data(), static_cast<int>(t.size()))));
    return t;
}

std::wstring classe_de(HWND hwnd) {
    wchar_t c[64] = {};
    GetClassNameW(hwnd, c, 64);
    return c;
}

struct Procura {
    std::wstring titulo;
    std::vector<HWND> encontrados;
};

BOOL CALLBACK ver(HWND hwnd, LPARAM dados) {
    auto* p = reinterpret_cast<Procura*>(dados);
    if (IsWindowVisible(hwnd) && classe_de(hwnd) == L"#32770" && texto_de(hwnd) == p->titulo) {
        p->encontrados.push_back(hwnd);
    }
    return TRUE;
}

std::vector<HWND> dialogos(const std::wstring& titulo) {
    Procura p{titulo, {}};
    EnumWindows(ver, reinterpret_cast<LPARAM>(&p));
    return p.encontrados;
}

BOOL CALLBACK juntar_texto(HWND hwnd, LPARAM dados) {
    if (classe_de(hwnd) == L"Static") {
        auto* texto = reinterpret_cast<std::wstring*>(dados);
        *texto += texto_de(hwnd);
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring acao = argv[1];
    const std::wstring titulo = argv[2];
    if (acao == L"procurar") {
        const int segundos = argc > 3 ? _wtoi(argv[3]) : 20;
        for (int i = 0; i < segundos * 10; ++i) {
            const auto encontrados = dialogos(titulo);
            if (!encontrados.empty()) {
                std::wstring texto;
                EnumChildWindows(encontrados.front(), juntar_texto,
                                 reinterpret_cast<LPARAM>(&texto));
                std::printf("%s\n", estreito(texto).c_str());
                return 0;
            }
            Sleep(100);
        }
        return 1;
    }
    if (acao == L"area") {
        if (OpenClipboard(nullptr) == FALSE) return 1;
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
                std::printf("texto: %s\n", estreito(p).c_str());
                GlobalUnlock(h);
            }
        }
        if (HANDLE h = GetClipboardData(RegisterClipboardFormatW(L"HTML Format"))) {
            if (const auto* p = static_cast<const char*>(GlobalLock(h))) {
                std::string html(p, strnlen(p, GlobalSize(h)));
                for (char& c : html) {
                    if (c == '\r' || c == '\n') c = ' ';
                }
                std::printf("html: %s\n", html.c_str());
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
        return 0;
    }
    if (acao == L"bandeja") {
        HWND bandeja = FindWindowW(titulo.c_str(), nullptr);
        if (bandeja == nullptr) return 1;
        // The click in both of the shell's ways (version 4, then the older one): the icon's
        // window takes the one it speaks and ignores the other.
        constexpr UINT mensagem_icone = WM_APP + 1;
        constexpr WORD numero_icone = 1;
        const LPARAM cliques[] = {MAKELPARAM(NIN_SELECT, numero_icone), WM_LBUTTONUP};
        for (const LPARAM clique : cliques) {
            DWORD_PTR resposta = 0;
            if (SendMessageTimeoutW(bandeja, mensagem_icone, numero_icone, clique, SMTO_ABORTIFHUNG,
                                    5000, &resposta) == 0) {
                std::printf("no answer (os error %lu)\n", GetLastError());
                return 1;
            }
        }
        return 0;
    }
    if (acao == L"visivel") {
        const int segundos = argc > 3 ? _wtoi(argv[3]) : 20;
        for (int i = 0; i < segundos * 10; ++i) {
            HWND janela = FindWindowW(titulo.c_str(), nullptr);
            if (janela != nullptr && IsWindowVisible(janela) != FALSE) return 0;
            Sleep(100);
        }
        return 1;
    }
    if (acao == L"contar") {
        std::printf("%zu\n", dialogos(titulo).size());
        return 0;
    }
    if (acao == L"fechar") {
        const auto encontrados = dialogos(titulo);
        for (HWND d : encontrados) PostMessageW(d, WM_COMMAND, IDOK, 0);
        std::printf("%zu\n", encontrados.size());
        return 0;
    }
    return 2;
}
