#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/instancia.hpp"
#include "plataforma/windows/janela_oculta.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {

// What a later start hands over: its working folder and its arguments (program path first).
struct PedidoArranque {
    std::vector<std::string> argumentos;
    std::string pasta_de_trabalho;
    bool operator==(const PedidoArranque&) const = default;
};

// The WM_COPYDATA payload: "ravoQT\1", then little-endian 32-bit lengths before each UTF-8 text:
// the working folder, the number of arguments, the arguments.
std::string codificar_pedido(const PedidoArranque& pedido);
// Nothing unless the bytes are exactly one well-formed request.
std::optional<PedidoArranque> descodificar_pedido(std::string_view bytes);

// The current user's SID as text ("S-1-5-21-…"); empty when the token cannot be read.
std::wstring sid_do_utilizador();

// Whether this process runs above the integrity level of the desktop's shell (Explorer), as
// "Run as administrator" with UAC on makes it. Such an instance is out of reach of the starts
// the shell makes for the user: they cannot open its mutex, and WM_COPYDATA does not cross up the
// integrity levels. False when either level cannot be read, and where every program runs at one
// level (UAC off).
bool elevado_acima_do_ambiente();
// The rule itself, on two mandatory integrity levels (SECURITY_MANDATORY_*_RID); 0 is unknown.
bool acima_do_ambiente(DWORD nosso, DWORD do_ambiente);

// One running process per user and session. The first start creates a named mutex in the
// session's namespace whose name carries the user's SID, and a hidden window whose class name
// carries it too. A later start finds that window, checks that its process runs as the same user,
// lets it take the foreground, and hands its arguments and working folder over with WM_COPYDATA;
// `tomar` returns (false) only once the running instance has taken them. The running instance
// checks the payload, answers, and then calls `ao_segundo` on its own thread, which is the message
// loop's. Create the object on that thread before the loop runs and keep it for the program's life.
class InstanciaUnicaWin32 final : public InstanciaUnica {
  public:
    // `nome` names the program's mutex and window class ("ravoQT"; tests use their own).
    explicit InstanciaUnicaWin32(std::wstring nome = L"ravoQT");
    ~InstanciaUnicaWin32() override;
    InstanciaUnicaWin32(const InstanciaUnicaWin32&) = delete;
    InstanciaUnicaWin32& operator=(const InstanciaUnicaWin32&) = delete;
    InstanciaUnicaWin32(InstanciaUnicaWin32&&) = delete;
    InstanciaUnicaWin32& operator=(InstanciaUnicaWin32&&) = delete;

    bool tomar(const std::vector<std::string>& argumentos, const std::string& pasta_de_trabalho,
               AoSegundoArranque ao_segundo) override;

    // Why `tomar` could not do its job: set when it returned false without handing the start
    // over (the running instance never answered). The caller must then fail.
    [[nodiscard]] const std::optional<std::string>& erro() const { return erro_; }

  private:
    std::optional<LRESULT> tratar(UINT mensagem, WPARAM w, LPARAM l);
    bool entregar(HWND alvo, const std::string& payload);

    std::wstring nome_mutex_;
    std::wstring classe_;
    Pega mutex_;
    AoSegundoArranque ao_segundo_;
    std::optional<std::string> erro_;
    std::unique_ptr<JanelaOculta> janela_;
};

}  // namespace ravoqt::win32
