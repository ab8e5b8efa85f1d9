// The other processes of the Windows tests, one mode per first argument:
//   eco ARG...                    writes its own arguments (as the system splits its command line)
//                                 to standard output, each followed by a NUL
//   fluxos N CODE                 writes N bytes to standard output and N to standard error, then
//                                 ends with CODE
//   tocar FILE                    creates FILE
//   clipboard MODE READY END      puts MODE's content on the clipboard (ficheiros, html, texto) or
//                                 holds it open (segurar), sets the event READY and waits for END
//   atalho READY END              holds Win+Z as a hotkey until END
//   mutex READY SECONDS           holds ravoQT's single-instance mutex (as another program that
//                                 took its name would) for SECONDS, once it has created READY
//   instancia NAME OUT DELAY ARG… becomes (or hands over to) the single instance NAME; the
//                                 instance writes each later start to OUT, waits DELAY ms before
//                                 its message loop, and ends at a start that carries --sair
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plataforma/windows/instancia_unica_win32.hpp"
#include "plataforma/windows/sistema_win32.hpp"
#include "plataforma/windows/win32.hpp"

namespace {

using namespace ravoqt::win32;

std::vector<std::wstring> argumentos() {
    int n = 0;
    LPWSTR* lista = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::wstring> r;
    for (int i = 0; i < n; ++i) r.emplace_back(lista[i]);
    LocalFree(lista);
    return r;
}

void escrever(HANDLE destino, const std::string& bytes) {
    std::size_t feito = 0;
    while (feito < bytes.size()) {
        DWORD escritos = 0;
        if (WriteFile(destino, bytes.data() + feito, static_cast<DWORD>(bytes.size() - feito),
                      &escritos, nullptr) == 0) {
            return;
        }
        feito += escritos;
    }
}

void acrescentar(const std::wstring& ficheiro, const std::string& bytes) {
    const Pega f(CreateFileW(ficheiro.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                             OPEN_ALWAYS, 0, nullptr));
    if (f.valida()) escrever(f.get(), bytes);
}

HGLOBAL bloco(const void* dados, std::size_t n) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(g), dados, n);
    GlobalUnlock(g);
    return g;
}

HGLOBAL lista_de_ficheiros(const std::vector<std::wstring>& nomes) {
    std::wstring juntos;
    for (const auto& nome : nomes) {
        juntos += nome;
        juntos.push_back(L'\0');
    }
    juntos.push_back(L'\0');
    std::string memoria(sizeof(DROPFILES) + juntos.size() * sizeof(wchar_t), '\0');
    DROPFILES cabeca{};
    cabeca.pFiles = sizeof(DROPFILES);
    cabeca.fWide = TRUE;
    std::memcpy(memoria.data(), &cabeca, sizeof cabeca);
    std::memcpy(memoria.data() + sizeof cabeca, juntos.data(), juntos.size() * sizeof(wchar_t));
    return bloco(memoria.data(), memoria.size());
}

int clipboard(const std::wstring& modo, const std::wstring& pronto, const std::wstring& fim) {
    const Pega evento_pronto(OpenEventW(EVENT_MODIFY_STATE, FALSE, pronto.c_str()));
    const Pega evento_fim(OpenEventW(SYNCHRONIZE, FALSE, fim.c_str()));
    if (!evento_pronto.valida() || !evento_fim.valida()) return 10;
    // Opened with a window of its own, as programs do (Wine lets a second opener without a
    // window in while the first had none).
    HWND janela = CreateWindowExW(0, L"STATIC", L"dono", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
    bool aberto = false;
    for (int i = 0; i < 100 && !aberto; ++i) {
        aberto = OpenClipboard(janela) != 0;
        if (!aberto) Sleep(20);
    }
    if (!aberto) return 11;
    if (modo != L"segurar") {
        EmptyClipboard();
        const std::wstring texto = L"texto simples\r\nsegunda linha";
        if (modo == L"ficheiros") {
            // A path with an unpaired surrogate in its name, too.
            std::wstring estranho = L"C:\\pasta\\x";
            estranho.push_back(static_cast<wchar_t>(0xD800));
            estranho += L"y.txt";
            SetClipboardData(CF_HDROP,
                             lista_de_ficheiros({L"C:\\windows\\win.ini",
                                                 L"C:\\pasta com espaços\\ação.csv", estranho}));
        }
        if (modo == L"ficheiros" || modo == L"html") {
            const std::string corpo =
                "<html><body><table><tr><td>a</td><td>ção</td></tr></table></body></html>";
            std::string cabeca =
                "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000000\r\n"
                "StartFragment:0000000000\r\nEndFragment:0000000000\r\n";
            cabeca.resize(105, ' ');
            const std::string tudo = cabeca + corpo + std::string(1, '\0');
            SetClipboardData(RegisterClipboardFormatW(L"HTML Format"),
                             bloco(tudo.data(), tudo.size()));
        }
        if (modo == L"texto") {
            // A NUL inside: whatever follows it is not part of the text.
            const std::wstring com_nulo = texto + std::wstring(1, L'\0') + L"depois do nulo";
            SetClipboardData(CF_UNICODETEXT,
                             bloco(com_nulo.c_str(), (com_nulo.size() + 1) * sizeof(wchar_t)));
        } else {
            SetClipboardData(CF_UNICODETEXT,
                             bloco(texto.c_str(), (texto.size() + 1) * sizeof(wchar_t)));
        }
        CloseClipboard();
    }
    SetEvent(evento_pronto.get());
    WaitForSingleObject(evento_fim.get(), 60000);
    if (modo == L"segurar") CloseClipboard();
    DestroyWindow(janela);
    return 0;
}

int mutex(const std::wstring& pronto, const std::wstring& segundos) {
    const Pega segurado(
        CreateMutexW(nullptr, TRUE, (L"Local\\ravoQT.Instancia." + sid_do_utilizador()).c_str()));
    if (!segurado.valida()) return 10;
    acrescentar(pronto, "pronto");
    Sleep(static_cast<DWORD>(std::wcstoul(segundos.c_str(), nullptr, 10) * 1000));
    return 0;
}

int atalho(const std::wstring& pronto, const std::wstring& fim) {
    const Pega evento_pronto(OpenEventW(EVENT_MODIFY_STATE, FALSE, pronto.c_str()));
    const Pega evento_fim(OpenEventW(SYNCHRONIZE, FALSE, fim.c_str()));
    if (!evento_pronto.valida() || !evento_fim.valida()) return 10;
    if (RegisterHotKey(nullptr, 1, MOD_WIN | MOD_NOREPEAT, 'Z') == 0) return 12;
    SetEvent(evento_pronto.get());
    WaitForSingleObject(evento_fim.get(), 60000);
    UnregisterHotKey(nullptr, 1);
    return 0;
}

std::string agora_em_ticks() {
    FILETIME t{};
    GetSystemTimePreciseAsFileTime(&t);
    return std::to_string((static_cast<unsigned long long>(t.dwHighDateTime) << 32U) |
                          t.dwLowDateTime);
}

int instancia(const std::vector<std::wstring>& a) {
    const std::wstring saida = a[3];
    const DWORD atraso = std::wcstoul(a[4].c_str(), nullptr, 10);
    std::vector<std::string> todos;
    for (const auto& x : a) todos.push_back(estreito(x));
    wchar_t pasta[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, pasta);
    InstanciaUnicaWin32 instancia(a[2]);
    const bool primeira =
        instancia.tomar(todos, estreito(pasta), [&](std::vector<std::string> args, std::string p) {
            std::string linha = "segunda";
            for (const auto& x : args) linha += "|" + x;
            linha += "|pasta=" + p + "\n";
            acrescentar(saida, linha);
            for (const auto& x : args) {
                if (x == "--sair") PostQuitMessage(0);
            }
        });
    if (!primeira) return instancia.erro() ? 3 : 0;
    acrescentar(saida, "primeira\n");
    Sleep(atraso);
    acrescentar(saida, "ciclo " + agora_em_ticks() + "\n");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

int main() {
    const auto a = argumentos();
    if (a.size() < 2) return 2;
    const std::wstring& modo = a[1];
    if (modo == L"eco") {
        std::string tudo;
        for (std::size_t i = 2; i < a.size(); ++i) tudo += estreito(a[i]) + std::string(1, '\0');
        escrever(GetStdHandle(STD_OUTPUT_HANDLE), tudo);
        return 0;
    }
    if (modo == L"fluxos" && a.size() == 4) {
        const auto n = static_cast<std::size_t>(std::wcstoul(a[2].c_str(), nullptr, 10));
        escrever(GetStdHandle(STD_OUTPUT_HANDLE), std::string(n, 'o'));
        escrever(GetStdHandle(STD_ERROR_HANDLE), std::string(n, 'e'));
        return static_cast<int>(std::wcstol(a[3].c_str(), nullptr, 10));
    }
    if (modo == L"tocar" && a.size() == 3) {
        acrescentar(a[2], "tocado");
        return 0;
    }
    if (modo == L"clipboard" && a.size() == 5) return clipboard(a[2], a[3], a[4]);
    if (modo == L"atalho" && a.size() == 4) return atalho(a[2], a[3]);
    if (modo == L"mutex" && a.size() == 4) return mutex(a[2], a[3]);
    if (modo == L"instancia" && a.size() >= 5) return instancia(a);
    return 2;
}
