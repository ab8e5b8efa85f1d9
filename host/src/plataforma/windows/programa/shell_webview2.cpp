// The window shell's life: the window, the web view's environment and controller (made again
// when the engine's processes fail), its events, the loop and leaving. Beside it, one job each:
// the loader (carregador_webview2), DPI (dpi_janela), the window procedure (janela_webview2), the
// task queue (fila_tarefas), the view's settings (ajustes_webview2) and the requests
// (pedidos_webview2).
#include "plataforma/windows/programa/shell_webview2.hpp"

#include <WebView2.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "log.hpp"
#include "pagina/recursos.hpp"
#include "pagina/script_ponte.hpp"
#include "plataforma/windows/medidas_janela.hpp"
#include "plataforma/windows/programa/ajustes_webview2.hpp"
#include "plataforma/windows/programa/carregador_webview2.hpp"
#include "plataforma/windows/programa/com.hpp"
#include "plataforma/windows/programa/dpi_janela.hpp"
#include "plataforma/windows/programa/vista_webview2.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt {
namespace {

using win32::estreito;
using win32::largo;

// The web view's user data (cache, local storage) under the user's own ravoQT folder; without
// LOCALAPPDATA the web view picks its default beside the program.
std::wstring pasta_dados() {
    wchar_t pasta[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", pasta, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return {};
    return std::wstring(pasta, n) + L"\\ravoQT\\WebView2";
}

}  // namespace

ShellWebView2::ShellWebView2(Estado& estado)
    : servidor_(estado, *this, origens_webview2, ficheiro_da_pagina, lancar_fio_solto()),
      web_(std::make_unique<Web>()),
      fio_(GetCurrentThreadId()) {}

ShellWebView2::~ShellWebView2() {
    if (web_ && web_->controlador) web_->controlador->Close();
    web_.reset();
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

bool ShellWebView2::no_fio_da_janela() const { return GetCurrentThreadId() == fio_; }

void ShellWebView2::ao_falhar(std::function<void(const std::string&, HRESULT)> tratador) {
    ao_falhar_ = std::move(tratador);
}

std::optional<std::string> ShellWebView2::construir(const DefinicoesJanela& definicoes) {
    if (recursos_embutidos().empty()) return "a página não foi incluída no programa";
    script_ponte_ = script_ponte();
    if (!script_ponte_) return "o script da ponte não foi incluído no programa";
    if (carregador_webview2().criar == nullptr) {
        return verificar_webview2().value_or("WebView2Loader.dll não tem as suas funções");
    }
    rotulo_ = std::string(definicoes.rotulo);
    definicoes_ = definicoes;
    msg_sair_ = RegisterWindowMessageW(std::wstring(mensagem_sair).c_str());

    HINSTANCE instancia = GetModuleHandleW(nullptr);
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.style = CS_HREDRAW | CS_VREDRAW;
    classe.lpfnWndProc = &ShellWebView2::procedimento;
    classe.hInstance = instancia;
    classe.hIcon = LoadIconW(instancia, MAKEINTRESOURCEW(32512));
    classe.hIconSm = static_cast<HICON>(LoadImageW(instancia, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), 0));
    classe.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));     // IDC_ARROW
    classe.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);  // NOLINT: Win32 idiom
    const std::wstring nome_classe(classe_janela);
    classe.lpszClassName = nome_classe.c_str();
    if (RegisterClassExW(&classe) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return "RegisterClassEx falhou (erro " + std::to_string(GetLastError()) + ")";
    }

    // Logical size on the monitor the window opens on (the primary one, where the cursor is).
    POINT cursor{};
    GetCursorPos(&cursor);
    HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const UINT dpi = win32::dpi_do_monitor(monitor);
    // The size is the page's: the client area, the frame around it.
    const SIZE exterior =
        win32::tamanho_exterior(definicoes.largura, definicoes.altura, dpi, WS_OVERLAPPEDWINDOW);
    const int largura = exterior.cx;
    const int altura = exterior.cy;
    const RECT& area = info.rcWork;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (definicoes.centrada) {
        x = area.left + std::max(0L, (area.right - area.left - largura) / 2);
        y = area.top + std::max(0L, (area.bottom - area.top - altura) / 2);
    }
    hwnd_ = CreateWindowExW(0, nome_classe.c_str(), largo(definicoes.titulo).c_str(),
                            WS_OVERLAPPEDWINDOW, x, y, largura, altura, nullptr, nullptr, instancia,
                            this);
    if (hwnd_ == nullptr) {
        return "CreateWindowEx falhou (erro " + std::to_string(GetLastError()) + ")";
    }
    janela_ = std::make_unique<JanelaWin32>(*this);
    // Tasks queued before the window existed.
    PostMessageW(hwnd_, FilaTarefas::mensagem, 0, 0);

    if (auto erro = criar_ambiente()) return erro;
    if (definicoes.visivel) ShowWindow(hwnd_, SW_SHOW);
    return std::nullopt;
}

std::optional<std::string> ShellWebView2::criar_ambiente() {
    const std::wstring dados = pasta_dados();
    const HRESULT r = carregador_webview2().criar(
        nullptr, dados.empty() ? nullptr : dados.c_str(), nullptr,
        com::tratador<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this](HRESULT resultado, ICoreWebView2Environment* ambiente) {
                return ao_ambiente(resultado, ambiente);
            })
            .get());
    // Told as the asynchronous failures are, so that the user reads why.
    if (FAILED(r)) falhar("o ambiente do WebView2 não foi criado (" + texto_hresult(r) + ")", r);
    return std::nullopt;
}

void ShellWebView2::recriar(const std::string& motivo) {
    // Out of the failed view's own callback: its objects are released here.
    adiar([this, motivo] {
        if (a_sair_) return;
        const ULONGLONG agora = GetTickCount64();
        if (ultima_recriacao_ != 0 && agora - ultima_recriacao_ < 10000) {
            // Failing again at once: the engine is broken, not a process that died by chance.
            falhar(motivo + ", de novo logo a seguir");
            return;
        }
        ultima_recriacao_ = agora;
        escrever_log("WebView2: " + motivo + "; a vista web é criada de novo");
        if (web_->controlador) web_->controlador->Close();
        web_ = std::make_unique<Web>();
        if (auto erro = criar_ambiente()) falhar(*erro);
    });
}

void ShellWebView2::fechar() {
    if (!web_ || !web_->controlador) return;
    // The engine's processes hold the user-data folder (and, when the installer started us,
    // the install folder) for a while after the view goes: wait, bounded, for the browser
    // process before the program ends, so that an installer or a new start finds them free.
    UINT32 pid = 0;
    if (web_->vista) web_->vista->get_BrowserProcessId(&pid);
    win32::Pega navegador(pid != 0 ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr);
    web_->controlador->Close();
    web_ = std::make_unique<Web>();
    if (!navegador.valida()) return;
    const ULONGLONG limite = GetTickCount64() + 3000;
    HANDLE pega = navegador.get();
    for (;;) {
        const ULONGLONG agora = GetTickCount64();
        if (agora >= limite) {
            escrever_log("WebView2: o processo do navegador ainda corre ao sair");
            return;
        }
        const DWORD r = MsgWaitForMultipleObjects(1, &pega, FALSE,
                                                  static_cast<DWORD>(limite - agora), QS_ALLINPUT);
        if (r != WAIT_OBJECT_0 + 1) return;  // ended (or the wait failed)
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

HRESULT ShellWebView2::ao_ambiente(HRESULT resultado, ICoreWebView2Environment* ambiente) {
    if (FAILED(resultado) || ambiente == nullptr) {
        falhar("o ambiente do WebView2 não foi criado (" + texto_hresult(resultado) + ")",
               FAILED(resultado) ? resultado : E_FAIL);
        return S_OK;
    }
    web_->ambiente = com::Ptr<ICoreWebView2Environment>::copiar(ambiente);
    const HRESULT r = ambiente->CreateCoreWebView2Controller(
        hwnd_, com::tratador<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   [this](HRESULT resultado_c, ICoreWebView2Controller* controlador) {
                       return ao_controlador(resultado_c, controlador);
                   })
                   .get());
    if (FAILED(r)) falhar("a vista web não foi criada (" + texto_hresult(r) + ")");
    return S_OK;
}

HRESULT ShellWebView2::ao_controlador(HRESULT resultado, ICoreWebView2Controller* controlador) {
    if (FAILED(resultado) || controlador == nullptr) {
        falhar("a vista web não foi criada (" + texto_hresult(resultado) + ")");
        return S_OK;
    }
    web_->controlador = com::Ptr<ICoreWebView2Controller>::copiar(controlador);
    controlador->get_CoreWebView2(web_->vista.receber());
    if (!web_->vista) {
        falhar("a vista web não tem CoreWebView2");
        return S_OK;
    }
    configurar_vista();
    return S_OK;
}

void ShellWebView2::configurar_vista() {
    ICoreWebView2* vista = web_->vista.get();
    aplicar_ajustes(vista);
    EventRegistrationToken ficha{};
    // The window shows our page only; a link the user follows to the web opens in the browser.
    auto abrir_fora = [](const std::wstring& uri) {
        if (uri.starts_with(L"https://") || uri.starts_with(L"http://")) {
            ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        }
    };
    vista->add_NavigationStarting(
        com::tratador<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [this, abrir_fora](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                com::TextoCom uri;
                args->get_Uri(uri.receber());
                if (servidor_.e_da_pagina(estreito(uri.texto()))) return S_OK;
                args->put_Cancel(TRUE);
                BOOL do_utilizador = FALSE;
                args->get_IsUserInitiated(&do_utilizador);
                if (do_utilizador) abrir_fora(uri.texto());
                return S_OK;
            })
            .get(),
        &ficha);
    vista->add_NewWindowRequested(
        com::tratador<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [abrir_fora](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                args->put_Handled(TRUE);
                com::TextoCom uri;
                args->get_Uri(uri.receber());
                BOOL do_utilizador = FALSE;
                args->get_IsUserInitiated(&do_utilizador);
                if (do_utilizador) abrir_fora(uri.texto());
                return S_OK;
            })
            .get(),
        &ficha);
    // The page lives in other processes. One that stops answering is left alone: a long script
    // (a big file being read) looks the same, and reloading would lose the user's grid. A page
    // process that exited, or the browser process itself (after which the view is closed for
    // good), means a new environment and view, and the page again.
    vista->add_ProcessFailed(
        com::tratador<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                COREWEBVIEW2_PROCESS_FAILED_KIND tipo{};
                args->get_ProcessFailedKind(&tipo);
                switch (tipo) {
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
                        escrever_log("WebView2: a página não responde");
                        break;
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
                        recriar("o processo do navegador terminou");
                        break;
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
                        recriar("o processo da página terminou");
                        break;
                    default:
                        break;
                }
                return S_OK;
            })
            .get(),
        &ficha);

    // The page and the command channel, both served from here.
    const std::wstring filtro_pagina = largo(origens_webview2.pagina) + L"/*";
    const std::wstring filtro_ipc = largo(origens_webview2.ipc) + L"*";
    vista->AddWebResourceRequestedFilter(filtro_pagina.c_str(),
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    vista->AddWebResourceRequestedFilter(filtro_ipc.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    vista->add_WebResourceRequested(
        com::tratador<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                atender(args);
                return S_OK;
            })
            .get(),
        &ficha);

    ajustar_vista();
    web_->controlador->put_IsVisible(IsWindowVisible(hwnd_) ? TRUE : FALSE);
    // The registration completes later, and only a document whose navigation starts after it
    // has the bridge: navigate from its completion, never before.
    const HRESULT r = vista->AddScriptToExecuteOnDocumentCreated(
        largo(*script_ponte_).c_str(),
        com::tratador<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [this, vista](HRESULT resultado, LPCWSTR /*id*/) {
                if (FAILED(resultado)) {
                    falhar("o script da ponte não foi registado (" + texto_hresult(resultado) +
                           ")");
                    return S_OK;
                }
                if (web_->vista.get() != vista) return S_OK;  // a view recreated since
                const std::string endereco =
                    std::string(origens_webview2.pagina) + "/" + std::string(definicoes_.pagina);
                vista->Navigate(largo(endereco).c_str());
                return S_OK;
            })
            .get());
    if (FAILED(r)) falhar("o script da ponte não foi registado (" + texto_hresult(r) + ")");
}

void ShellWebView2::falhar(const std::string& descricao, HRESULT codigo) {
    if (ao_falhar_) {
        ao_falhar_(descricao, codigo);
    } else {
        sair(1);
    }
}

void ShellWebView2::ajustar_vista() {
    if (!web_->controlador) return;
    RECT area{};
    GetClientRect(hwnd_, &area);
    web_->controlador->put_Bounds(area);
}

int ShellWebView2::correr() {
    MSG msg{};
    while (!a_sair_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return codigo_saida_;
}

Janela* ShellWebView2::janela(std::string_view rotulo) {
    return rotulo == rotulo_ ? janela_.get() : nullptr;
}

void ShellWebView2::emitir(std::string_view evento, std::string payload_json) {
    no_ciclo([this, script = script_entrega(evento, payload_json)] {
        if (web_->vista) web_->vista->ExecuteScript(largo(script).c_str(), nullptr);
    });
}

void ShellWebView2::no_ciclo(std::function<void()> tarefa) {
    if (no_fio_da_janela()) {
        tarefa();
        return;
    }
    fila_.enfileirar(hwnd_, std::move(tarefa));
}

void ShellWebView2::adiar(std::function<void()> tarefa) {
    fila_.enfileirar(hwnd_, std::move(tarefa));
}

void ShellWebView2::sair(int codigo) {
    no_ciclo([this, codigo] {
        codigo_saida_ = codigo;
        a_sair_ = true;
        PostQuitMessage(codigo);
    });
}

}  // namespace ravoqt
