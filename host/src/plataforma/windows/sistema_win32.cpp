/*
 * Joins the program's UTF-8 text and failures to the wide Win32 calls. Text is converted by asking
 * for a length, allocating, then filling; an error code goes through the system's description into
 * a Falha. Pega owns a kernel handle by moves, so one object at a time closes it.
 */
#include "plataforma/windows/sistema_win32.hpp"

#include <climits>
#include <string>
#include <utility>

namespace ravoqt::win32 {

// The system's converters replace what cannot be converted (invalid UTF-8, unpaired surrogates)
// by U+FFFD when no flag asks them to fail.
std::wstring largo(std::string_view utf8) {
    // Win32 counts lengths in int, so longer input gives an empty string instead of a truncated
    // length.
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    const int escritos =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    r.resize(escritos > 0 ? static_cast<std::size_t>(escritos) : 0);
    return r;
}

std::string estreito(std::wstring_view utf16) {
    if (utf16.empty() || utf16.size() > INT_MAX) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string r(static_cast<std::size_t>(n), '\0');
    const int escritos = WideCharToMultiByte(
        CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), r.data(), n, nullptr, nullptr);
    r.resize(escritos > 0 ? static_cast<std::size_t>(escritos) : 0);
    return r;
}

std::wstring variavel_de_ambiente(const wchar_t* nome) {
    // With no buffer the count includes the final null; on success the second call leaves it out.
    // "abc" gives n = 4, then 3, so a result below n means the value fitted.
    const DWORD n = GetEnvironmentVariableW(nome, nullptr, 0);
    if (n == 0) return {};
    std::wstring valor(n, L'\0');
    const DWORD escritos = GetEnvironmentVariableW(nome, valor.data(), n);
    // Grown between the two calls (another thread set it): read as unset rather than cut.
    valor.resize(escritos < n ? escritos : 0);
    return valor;
}

std::string descricao_do_erro(DWORD codigo) {
    wchar_t* memoria = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, codigo, 0, reinterpret_cast<LPWSTR>(&memoria), 0, nullptr);
    std::wstring descricao;
    // The system allocated this buffer: copy the text out, then release it with LocalFree.
    if (n != 0 && memoria != nullptr) descricao.assign(memoria, n);
    if (memoria != nullptr) LocalFree(memoria);
    while (!descricao.empty() &&
           (descricao.back() == L'\n' || descricao.back() == L'\r' || descricao.back() == L' ')) {
        descricao.pop_back();
    }
    return descricao.empty() ? std::string("erro do sistema") : estreito(descricao);
}

std::string texto_do_erro(DWORD codigo) {
    return descricao_do_erro(codigo) + " (os error " + std::to_string(codigo) + ")";
}

Falha falha_do_sistema(DWORD codigo) { return Falha{texto_do_erro(codigo)}; }

Falha ultima_falha() { return falha_do_sistema(GetLastError()); }

Pega& Pega::operator=(Pega&& outra) noexcept {
    if (this != &outra) {
        // Takes the other's handle first; the previous one sits in `velha` and is closed at the
        // end of this block.
        const Pega velha(std::exchange(pega_, outra.soltar()));
    }
    return *this;
}

Pega::~Pega() {
    if (valida()) CloseHandle(pega_);
}

// Hands ownership to the caller: the destructor then finds null and closes nothing.
HANDLE Pega::soltar() { return std::exchange(pega_, nullptr); }

}  // namespace ravoqt::win32
