/*
 * Starts other programs and, where asked, waits for them or collects their output. The three ways
 * of running one meet in `criar`, which finds the executable, builds a quoted command line and
 * limits what the child inherits; they differ in the streams they pass and in what they do with
 * the process afterwards. `criar` hands back raw process and thread handles, so each successful
 * call must be followed by `esperar`, which takes them over, or by closing both.
 */
#include "plataforma/windows/processos_win32.hpp"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {

std::wstring argumento_citado(std::wstring_view argumento) {
    if (!argumento.empty() && argumento.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argumento);
    }
    std::wstring r = L"\"";
    std::size_t barras = 0;
    for (const wchar_t c : argumento) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote are doubled, and the quote itself escaped.
            r.append(barras * 2 + 1, L'\\');
        } else {
            r.append(barras, L'\\');
        }
        barras = 0;
        r.push_back(c);
    }
    // Backslashes before the closing quote are doubled so that it stays a closing quote.
    r.append(barras * 2, L'\\');
    r.push_back(L'"');
    return r;
}

// The program is quoted without escaping: a Windows file name cannot hold a quote, and the first
// item of a command line is parsed without backslash escapes.
std::wstring linha_de_comando(std::wstring_view programa,
                              const std::vector<std::wstring>& argumentos) {
    std::wstring linha = L"\"";
    linha += programa;
    linha += L"\"";
    for (const auto& argumento : argumentos) {
        linha += L' ';
        linha += argumento_citado(argumento);
    }
    return linha;
}

namespace {

bool existe_ficheiro(const std::wstring& caminho) {
    const DWORD atributos = GetFileAttributesW(caminho.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// On success these calls return the length without the terminator, which is below the buffer size;
// when the buffer is too small they return the size needed, terminator included. Hence the second
// call with `n` characters, and an empty result if either the call fails or the path still does
// not fit.
std::wstring pasta_do_sistema(UINT(WINAPI* obter)(LPWSTR, UINT)) {
    std::wstring pasta(MAX_PATH, L'\0');
    UINT n = obter(pasta.data(), static_cast<UINT>(pasta.size()));
    if (n > pasta.size()) {
        pasta.resize(n);
        n = obter(pasta.data(), static_cast<UINT>(pasta.size()));
    }
    pasta.resize(n < pasta.size() ? n : 0);
    return pasta;
}

// Accepts a drive with a separator (C:\x) or a leading double backslash. C:x and \x are refused,
// since both depend on the current drive or folder.
bool absoluta(std::wstring_view pasta) {
    return (pasta.size() >= 3 && pasta[1] == L':' && (pasta[2] == L'\\' || pasta[2] == L'/')) ||
           pasta.starts_with(L"\\\\");
}

// Both ends of an anonymous pipe; the write end is inheritable, for the child.
struct Tubo {
    Pega leitura;
    Pega escrita;
};

std::optional<Tubo> criar_tubo() {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    HANDLE leitura = nullptr;
    HANDLE escrita = nullptr;
    if (CreatePipe(&leitura, &escrita, &sa, 0) == 0) return std::nullopt;
    Tubo tubo{Pega(leitura), Pega(escrita)};
    // Only the write end goes to the child.
    SetHandleInformation(tubo.leitura.get(), HANDLE_FLAG_INHERIT, 0);
    return tubo;
}

// Ends when the last write end of the pipe is closed, which makes ReadFile fail. Another read
// error ends it the same way, and what was read so far is returned.
std::string ler_ate_ao_fim(HANDLE pega) {
    std::string tudo;
    char bloco[4096];
    DWORD lidos = 0;
    while (ReadFile(pega, bloco, sizeof bloco, &lidos, nullptr) != 0 && lidos > 0) {
        tudo.append(bloco, lidos);
    }
    return tudo;
}

// The attribute list that limits what a child inherits to the handles given.
class ListaHerdados {
  public:
    explicit ListaHerdados(std::vector<HANDLE> pegas) : pegas_(std::move(pegas)) {
        SIZE_T tamanho = 0;
        // This first call is expected to fail: it only reports how many bytes a list of one
        // attribute takes.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
        memoria_ = std::make_unique<unsigned char[]>(tamanho);
        lista_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria_.get());
        if (InitializeProcThreadAttributeList(lista_, 1, 0, &tamanho) == 0) {
            lista_ = nullptr;
            return;
        }
        if (UpdateProcThreadAttribute(lista_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, pegas_.data(),
                                      pegas_.size() * sizeof(HANDLE), nullptr, nullptr) == 0) {
            DeleteProcThreadAttributeList(lista_);
            lista_ = nullptr;
        }
    }
    ~ListaHerdados() {
        if (lista_ != nullptr) DeleteProcThreadAttributeList(lista_);
    }
    ListaHerdados(const ListaHerdados&) = delete;
    ListaHerdados& operator=(const ListaHerdados&) = delete;
    ListaHerdados(ListaHerdados&&) = delete;
    ListaHerdados& operator=(ListaHerdados&&) = delete;

    [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST lista() const { return lista_; }

  private:
    // The attribute list keeps a pointer to this array, not a copy, so the handles must live as
    // long as the list.
    std::vector<HANDLE> pegas_;
    std::unique_ptr<unsigned char[]> memoria_;
    LPPROC_THREAD_ATTRIBUTE_LIST lista_ = nullptr;
};

// The standard streams a child is given: the three handles, or none.
struct Fluxos {
    HANDLE entrada = nullptr;
    HANDLE saida = nullptr;
    HANDLE erros = nullptr;
};

// A handle of this process that a child can inherit: an inheritable duplicate (closed when it
// goes), or nothing when the handle is not a usable one.
Pega herdavel(HANDLE pega) {
    if (pega == nullptr || pega == INVALID_HANDLE_VALUE) return {};
    HANDLE copia = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), pega, GetCurrentProcess(), &copia, 0, TRUE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return {};
    }
    return Pega(copia);
}

// On success the caller owns both handles in the result. The entries of `fluxos` must already be
// inheritable, and a null one is left out of the inherited list.
Resultado<PROCESS_INFORMATION> criar(const std::string& programa,
                                     const std::vector<std::string>& argumentos, DWORD flags,
                                     const std::optional<Fluxos>& fluxos) {
    const std::wstring caminho = procurar_programa(largo(programa));
    if (caminho.empty()) return Falha{programa + ": " + texto_do_erro(ERROR_FILE_NOT_FOUND)};
    std::vector<std::wstring> largos;
    largos.reserve(argumentos.size());
    for (const auto& a : argumentos) largos.push_back(largo(a));
    // Not const, because CreateProcessW may write to the command line buffer.
    std::wstring linha = linha_de_comando(caminho, largos);

    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    std::vector<HANDLE> herdados;
    if (fluxos) {
        info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = fluxos->entrada;
        info.StartupInfo.hStdOutput = fluxos->saida;
        info.StartupInfo.hStdError = fluxos->erros;
        for (HANDLE h : {fluxos->entrada, fluxos->saida, fluxos->erros}) {
            // A handle used for two streams is listed once.
            if (h != nullptr && std::find(herdados.begin(), herdados.end(), h) == herdados.end()) {
                herdados.push_back(h);
            }
        }
    }
    // Only the child's own streams are inherited, never a handle another thread is opening.
    const ListaHerdados lista(herdados);
    // With no streams or no usable list, inheritance is switched off entirely; switched on without
    // a list, it would give the child every inheritable handle of this process.
    const bool herdar = !herdados.empty() && lista.lista() != nullptr;
    if (herdar) {
        info.lpAttributeList = lista.lista();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION processo{};
    if (CreateProcessW(caminho.c_str(), linha.data(), nullptr, nullptr, herdar ? TRUE : FALSE,
                       flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &info.StartupInfo,
                       &processo) == 0) {
        return Falha{programa + ": " + ultima_falha().texto};
    }
    return processo;
}

// Takes over both handles and closes them on every path, so the caller must not use them again.
// The wait has no time limit.
Resultado<int> esperar(const PROCESS_INFORMATION& processo) {
    const Pega p(processo.hProcess);
    const Pega fio(processo.hThread);
    if (WaitForSingleObject(p.get(), INFINITE) != WAIT_OBJECT_0) return ultima_falha();
    DWORD estado = 0;
    if (GetExitCodeProcess(p.get(), &estado) == 0) return ultima_falha();
    // Exit codes above the int range turn negative: 0xC0000005 becomes -1073741819.
    return static_cast<int>(estado);
}

}  // namespace

// Looks in the system folder, then the Windows folder, then PATH in order, and returns the first
// file found, or empty. The current folder is not searched unless PATH names it in full. A name
// with a separator or colon is returned as given, without checking that it exists.
std::wstring procurar_programa(std::wstring_view programa) {
    if (programa.empty()) return {};
    if (programa.find_first_of(L"\\/:") != std::wstring_view::npos) return std::wstring(programa);
    std::wstring nome(programa);
    // A dot anywhere in the name counts as an extension, so nothing is added then.
    if (nome.find(L'.') == std::wstring::npos) nome += L".exe";
    std::vector<std::wstring> pastas{pasta_do_sistema(&GetSystemDirectoryW),
                                     pasta_do_sistema(&GetWindowsDirectoryW)};
    const std::wstring path = variavel_de_ambiente(L"PATH");
    // For C:\a;;D:\b the pieces start at 0, 5 and 6, and the next start, 11, is past the size of
    // 10 and ends the loop. The empty piece is dropped by `absoluta`.
    for (std::size_t inicio = 0; inicio <= path.size();) {
        std::size_t fim = path.find(L';', inicio);
        if (fim == std::wstring::npos) fim = path.size();
        std::wstring pasta = path.substr(inicio, fim - inicio);
        if (pasta.size() >= 2 && pasta.front() == L'"' && pasta.back() == L'"') {
            pasta = pasta.substr(1, pasta.size() - 2);
        }
        if (absoluta(pasta)) pastas.push_back(std::move(pasta));
        inicio = fim + 1;
    }
    for (auto& pasta : pastas) {
        if (pasta.empty()) continue;
        if (pasta.back() != L'\\' && pasta.back() != L'/') pasta += L'\\';
        std::wstring caminho = pasta + nome;
        if (existe_ficheiro(caminho)) return caminho;
    }
    return {};
}

std::string ProcessosWin32::caminho_executavel() {
    std::wstring caminho(MAX_PATH, L'\0');
    // Doubling from 260, the eighth try has 33 280 characters, above the 32 767 that a Windows
    // path can reach.
    for (int tentativa = 0; tentativa < 8; ++tentativa) {
        const DWORD n =
            GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (n == 0) return {};
        // A full buffer means the path was cut: try again with room to spare.
        if (n < caminho.size()) {
            caminho.resize(n);
            return estreito(caminho);
        }
        caminho.resize(caminho.size() * 2);
    }
    return {};
}

Resultado<int> ProcessosWin32::executar(const std::string& programa,
                                        const std::vector<std::string>& argumentos) {
    // The duplicates stay open until this method returns, and so for the child's whole run.
    const Pega entrada = herdavel(GetStdHandle(STD_INPUT_HANDLE));
    const Pega saida = herdavel(GetStdHandle(STD_OUTPUT_HANDLE));
    const Pega erros = herdavel(GetStdHandle(STD_ERROR_HANDLE));
    std::optional<Fluxos> fluxos;
    // With no usable stream at all, the child is started without STARTF_USESTDHANDLES. If only
    // some are usable, the others are passed as null.
    if (entrada.valida() || saida.valida() || erros.valida()) {
        fluxos = Fluxos{entrada.get(), saida.get(), erros.get()};
    }
    auto processo = criar(programa, argumentos, CREATE_NO_WINDOW, fluxos);
    if (!processo) return processo.falha();
    return esperar(processo.valor());
}

Resultado<SaidaProcesso> ProcessosWin32::executar_capturando(
    const std::string& programa, const std::vector<std::string>& argumentos) {
    auto saida = criar_tubo();
    auto erros = criar_tubo();
    if (!saida || !erros) return ultima_falha();
    // The child reads nothing: its input is the null device.
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    const Pega nulo(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                OPEN_EXISTING, 0, nullptr));
    auto processo = criar(
        programa, argumentos, CREATE_NO_WINDOW,
        Fluxos{nulo.valida() ? nulo.get() : nullptr, saida->escrita.get(), erros->escrita.get()});
    // Our copies of the write ends go now, so that the reads end when the child's do.
    saida->escrita = Pega();
    // Done before the failure check and before any read: while this process held a write end,
    // `ler_ate_ao_fim` would wait forever.
    erros->escrita = Pega();
    if (!processo) return processo.falha();
    // Both streams are drained at once: a child blocked on a full pipe would never end.
    std::string texto_erros;
    std::string texto_saida;
    try {
        // One stream is read on a second thread and the other here. The join must come before
        // `texto_erros` is used, since that thread writes it.
        std::thread leitor_erros([&] { texto_erros = ler_ate_ao_fim(erros->leitura.get()); });
        texto_saida = ler_ate_ao_fim(saida->leitura.get());
        leitor_erros.join();
    } catch (const std::system_error& e) {
        // No thread for the second stream: the child is left to end on its own.
        CloseHandle(processo.valor().hThread);
        CloseHandle(processo.valor().hProcess);
        return Falha{std::string("não foi possível ler a saída: ") + e.what()};
    }
    // Waiting comes after the reads: the other way round, a child with more output than the pipe
    // holds would block on writing while this thread waited for it to end.
    auto estado = esperar(processo.valor());
    if (!estado) return estado.falha();
    return SaidaProcesso{estado.valor(), std::move(texto_saida), std::move(texto_erros)};
}

// Starts the program without streams, so it inherits no handles, and does not wait. Closing the
// two handles leaves the process running; success means only that it was created.
Resultado<> ProcessosWin32::lancar(const std::string& programa,
                                   const std::vector<std::string>& argumentos) {
    auto processo = criar(programa, argumentos, 0, std::nullopt);
    if (!processo) return processo.falha();
    CloseHandle(processo.valor().hThread);
    CloseHandle(processo.valor().hProcess);
    return {};
}

}  // namespace ravoqt::win32
