/*
 * Starts child processes, names events for them, keeps the calling thread's messages moving during
 * a wait, and gives a test a scratch folder. The process and folder guards acquire their resource
 * in the constructor and clean it up in the destructor, so the reverse order of declaration in a
 * test is the order of cleanup. Constructors report nothing on failure: a caller of the process
 * guard asks arrancou() before it relies on the child. Waits take a limit in milliseconds, 30
 * seconds by default, and tell a timeout through their return value.
 */
#pragma once

// Starting the helper program (ajudante_windows.exe, built beside the tests) and the small
// Win32 fixtures the Windows tests share.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "plataforma/windows/processos_win32.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32::testes {

// The folder of the running test program, with a trailing backslash.
inline std::wstring pasta_dos_testes() {
    // 32768 wide characters covers the longest path Windows hands out. The returned length leaves
    // out the terminating NUL, so resizing to it drops the unused tail.
    std::wstring caminho(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    caminho.resize(n);
    // With no backslash find_last_of gives npos, and npos + 1 wraps to 0, so the result is empty.
    // For C:\t\a.exe the last backslash is at 4 and the first 5 characters, C:\t\, are kept.
    return caminho.substr(0, caminho.find_last_of(L'\\') + 1);
}

inline std::wstring caminho_ajudante() { return pasta_dos_testes() + L"ajudante_windows.exe"; }

// A running helper; it is waited for (at most a few seconds) and then ended when it goes.
class Ajudante {
  public:
    explicit Ajudante(const std::vector<std::wstring>& argumentos, const std::wstring& pasta = {}) {
        // CreateProcessW may write into its command line buffer, so this has to be a modifiable
        // string of our own.
        std::wstring linha = linha_de_comando(caminho_ajudante(), argumentos);
        STARTUPINFOW info{};
        info.cb = sizeof info;
        PROCESS_INFORMATION p{};
        // FALSE keeps this program's inheritable handles out of the child. A null folder makes the
        // child start in this program's current folder.
        if (CreateProcessW(caminho_ajudante().c_str(), linha.data(), nullptr, nullptr, FALSE, 0,
                           nullptr, pasta.empty() ? nullptr : pasta.c_str(), &info, &p) != 0) {
            processo_ = Pega(p.hProcess);
            // Closing the thread handle does not stop the thread; only the process handle is
            // needed for waiting and for the exit code.
            CloseHandle(p.hThread);
        }
    }
    // The destructor may kill the process, so there must be exactly one owner.
    Ajudante(const Ajudante&) = delete;
    Ajudante& operator=(const Ajudante&) = delete;
    Ajudante(Ajudante&&) = delete;
    Ajudante& operator=(Ajudante&&) = delete;
    ~Ajudante() {
        if (processo_.valida() && WaitForSingleObject(processo_.get(), 5000) != WAIT_OBJECT_0) {
            TerminateProcess(processo_.get(), 99);
        }
    }

    [[nodiscard]] bool arrancou() const { return processo_.valida(); }
    [[nodiscard]] HANDLE pega() const { return processo_.get(); }
    // The exit code once it ended within `limite`; -1 when it is still running.
    int esperar(std::chrono::milliseconds limite = std::chrono::seconds(30)) {
        // Anything but a signalled process, a failed wait included, gives -1. A limit of zero only
        // polls.
        if (WaitForSingleObject(processo_.get(), static_cast<DWORD>(limite.count())) !=
            WAIT_OBJECT_0) {
            return -1;
        }
        DWORD codigo = 0;
        GetExitCodeProcess(processo_.get(), &codigo);
        return static_cast<int>(codigo);
    }

  private:
    Pega processo_;
};

// A named event with a name no other test run uses.
class Evento {
  public:
    // The role, the process id and a running number make the name: role "x" in process 1234 first
    // gives Local\ravoqt-teste-x-1234-0. The event is manual-reset and starts unset, so after
    // sinalizar() later waits also return at once.
    explicit Evento(const std::wstring& papel)
        : nome_(L"Local\\ravoqt-teste-" + papel + L"-" + std::to_wstring(GetCurrentProcessId()) +
                L"-" + std::to_wstring(contador()++)),
          pega_(CreateEventW(nullptr, TRUE, FALSE, nome_.c_str())) {}
    [[nodiscard]] const std::wstring& nome() const { return nome_; }
    bool esperar(std::chrono::milliseconds limite = std::chrono::seconds(30)) const {
        return WaitForSingleObject(pega_.get(), static_cast<DWORD>(limite.count())) ==
               WAIT_OBJECT_0;
    }
    void sinalizar() const { SetEvent(pega_.get()); }

  private:
    static int& contador() {
        static int n = 0;
        return n;
    }
    // Must stay declared before pega_: members are initialised in this order, and the event is
    // created from this name.
    std::wstring nome_;
    Pega pega_;
};

// Pumps this thread's messages until `pronto` holds or `limite` passes; whether it held.
inline bool bombear_ate(const std::function<bool()>& pronto,
                        std::chrono::milliseconds limite = std::chrono::seconds(30)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of zero.
    while (!pronto()) {
        if (std::chrono::steady_clock::now() >= fim) return false;
        // Wakes on a new message or after 20 ms, so a change that sends no message, such as a file
        // appearing, is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        // The queue is emptied completely, because the wait above does not wake again for messages
        // it has already reported.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// A private folder under the temporary folder, removed with its content when it goes.
class PastaTemporaria {
  public:
    PastaTemporaria() {
        wchar_t base[MAX_PATH + 1] = {};
        // The returned path ends in a backslash, so the folder name can follow directly.
        GetTempPathW(MAX_PATH + 1, base);
        caminho_ = std::wstring(base) + L"ravoqt-teste-" + std::to_wstring(GetCurrentProcessId()) +
                   L"-" + std::to_wstring(GetTickCount64());
        CreateDirectoryW(caminho_.c_str(), nullptr);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;
    PastaTemporaria(PastaTemporaria&&) = delete;
    PastaTemporaria& operator=(PastaTemporaria&&) = delete;
    ~PastaTemporaria() { apagar(L"\\\\?\\" + caminho_); }

    [[nodiscard]] const std::wstring& caminho() const { return caminho_; }
    [[nodiscard]] std::string utf8() const { return estreito(caminho_); }

  private:
    // Works depth first, since RemoveDirectoryW only removes an empty folder.
    static void apagar(const std::wstring& pasta) {
        WIN32_FIND_DATAW dados{};
        HANDLE h = FindFirstFileW((pasta + L"\\*").c_str(), &dados);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring nome = dados.cFileName;
                if (nome == L"." || nome == L"..") continue;
                const std::wstring filho = pasta + L"\\" + nome;
                // A link or junction to a folder is not entered; removing it as a folder takes
                // away the link and leaves its target's content alone.
                if ((dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                    (dados.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                    apagar(filho);
                } else if ((dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    RemoveDirectoryW(filho.c_str());
                } else {
                    // DeleteFileW refuses read-only files, so the attributes are reset first.
                    SetFileAttributesW(filho.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(filho.c_str());
                }
            } while (FindNextFileW(h, &dados) != 0);
            // The search handle has to be closed before the folder it lists can go.
            FindClose(h);
        }
        RemoveDirectoryW(pasta.c_str());
    }

    std::wstring caminho_;
};

}  // namespace ravoqt::win32::testes
