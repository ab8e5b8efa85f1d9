#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "canal_comandos.hpp"
#include "definicoes.hpp"
#include "plataforma/janela.hpp"
#include "plataforma/windows/programa/carregador_webview2.hpp"
#include "plataforma/windows/programa/fila_tarefas.hpp"
#include "servidor_web.hpp"

struct ICoreWebView2Environment;
struct ICoreWebView2Controller;
struct ICoreWebView2;
struct ICoreWebView2WebResourceRequestedEventArgs;

namespace ravoqt {

// The window class of the window "main"; the installer finds a running ravoQT by it.
inline constexpr std::wstring_view classe_janela = L"ravoQT.Janela";
// The registered window message that asks a running ravoQT to quit (sent by the installer).
inline constexpr std::wstring_view mensagem_sair = L"ravoQT.sair";
// WebView2 reaches custom origins through plain http on the reserved .localhost domain.
inline constexpr OrigensWeb origens_webview2{"http://ravoqt.localhost", "http://ipc.localhost/"};

class ShellWebView2;

// The window "main": a top-level Win32 window holding the web view. Calls from worker threads
// are queued to the window's thread.
class JanelaWin32 final : public Janela {
  public:
    explicit JanelaWin32(ShellWebView2& shell) : shell_(shell) {}
    void mostrar() override;
    void restaurar() override;
    void focar() override;
    void esconder() override;
    void ao_pedir_fecho(std::function<bool()> tratador) override;

  private:
    friend class ShellWebView2;
    ShellWebView2& shell_;
    std::function<bool()> tratador_fecho_;
};

// The window shell on Win32 and WebView2: the window, the page served from memory at
// http://ravoqt.localhost/, the command channel http://ipc.localhost/<command> (both through
// WebResourceRequested, answered by ServidorWeb) and events delivered to the bridge's receiver.
// Create it on the thread that runs the message loop; it lives until the program ends.
class ShellWebView2 final : public Shell {
  public:
    explicit ShellWebView2(Estado& estado);
    ~ShellWebView2() override;
    ShellWebView2(const ShellWebView2&) = delete;
    ShellWebView2& operator=(const ShellWebView2&) = delete;
    ShellWebView2(ShellWebView2&&) = delete;
    ShellWebView2& operator=(ShellWebView2&&) = delete;

    // Where the shell operations are opened to the page; set them before `construir`.
    Operacoes& operacoes() { return servidor_; }
    // Called on the window's thread when the web view cannot be created after all (the runtime
    // refused): the description, for the log and the user.
    // With the description goes the engine's failure code (E_FAIL when it gave none).
    void ao_falhar(std::function<void(const std::string&, HRESULT)> tratador);
    // Create the window from its settings (hidden unless they say otherwise) and start creating
    // the web view, which loads the page when ready. The failure's description when the window
    // cannot be built or the web view cannot even be started.
    std::optional<std::string> construir(const DefinicoesJanela& definicoes);
    // Run the message loop until `sair`; yields the exit code.
    int correr();
    // Close the web view and wait (a few seconds at most) for the engine's browser process to
    // end; on the window's thread, after `correr`, before the program ends.
    void fechar();

    Janela* janela(std::string_view rotulo) override;
    void emitir(std::string_view evento, std::string payload_json) override;
    void no_ciclo(std::function<void()> tarefa) override;
    void sair(int codigo) override;

    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    [[nodiscard]] bool no_fio_da_janela() const;

  private:
    friend class JanelaWin32;
    static LRESULT CALLBACK procedimento(HWND hwnd, UINT mensagem, WPARAM w, LPARAM l);
    LRESULT tratar(UINT mensagem, WPARAM w, LPARAM l);
    // Queue a task to the loop, also from the loop's own thread (it runs after the caller).
    void adiar(std::function<void()> tarefa);
    std::optional<std::string> criar_ambiente();
    // A new environment, controller and view after the engine's processes failed.
    void recriar(const std::string& motivo);
    void ajustar_vista();
    void falhar(const std::string& descricao, HRESULT codigo = E_FAIL);
    HRESULT ao_ambiente(HRESULT resultado, ICoreWebView2Environment* ambiente);
    HRESULT ao_controlador(HRESULT resultado, ICoreWebView2Controller* controlador);
    void configurar_vista();
    void atender(ICoreWebView2WebResourceRequestedEventArgs* argumentos);
    void responder(ICoreWebView2WebResourceRequestedEventArgs* argumentos, RespostaWeb resposta);

    struct Web;  // the web view's COM objects
    ServidorWeb servidor_;
    std::function<void(const std::string&, HRESULT)> ao_falhar_;
    std::string rotulo_;
    DefinicoesJanela definicoes_{};
    std::unique_ptr<JanelaWin32> janela_;
    std::unique_ptr<Web> web_;
    std::optional<std::string> script_ponte_;
    HWND hwnd_ = nullptr;
    DWORD fio_ = 0;
    UINT msg_sair_ = 0;
    FilaTarefas fila_;
    int codigo_saida_ = 0;
    bool a_sair_ = false;
    ULONGLONG ultima_recriacao_ = 0;
};

}  // namespace ravoqt
