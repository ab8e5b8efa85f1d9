#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "plataforma/resultado.hpp"

namespace ravoqt::win32 {

// UTF-8 inside the program, UTF-16 at the Win32 boundary. Invalid UTF-8 and unpaired surrogates
// become U+FFFD.
std::wstring largo(std::string_view utf8);
std::string estreito(std::wstring_view utf16);

// An environment variable of this process, read wide (the narrow environment is in the ANSI code
// page, which cannot hold every user name, and so every profile folder). Empty when it is unset
// or empty.
std::wstring variavel_de_ambiente(const wchar_t* nome);

// The system's own description of an error code.
std::string descricao_do_erro(DWORD codigo);
// The description, then " (os error N)".
std::string texto_do_erro(DWORD codigo);
// The same as a failure of a platform call.
Falha falha_do_sistema(DWORD codigo);
// The failure of the last Win32 call on this thread.
Falha ultima_falha();

// A kernel handle, closed when it goes (both NULL and INVALID_HANDLE_VALUE count as none).
class Pega {
  public:
    Pega() = default;
    explicit Pega(HANDLE pega) : pega_(pega) {}
    Pega(const Pega&) = delete;
    Pega& operator=(const Pega&) = delete;
    Pega(Pega&& outra) noexcept : pega_(outra.soltar()) {}
    Pega& operator=(Pega&& outra) noexcept;
    ~Pega();

    [[nodiscard]] HANDLE get() const { return pega_; }
    [[nodiscard]] bool valida() const { return pega_ != nullptr && pega_ != INVALID_HANDLE_VALUE; }
    HANDLE soltar();

  private:
    HANDLE pega_ = nullptr;
};

}  // namespace ravoqt::win32
