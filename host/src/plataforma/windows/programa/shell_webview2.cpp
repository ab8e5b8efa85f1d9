#include "plataforma/windows/programa/shell_webview2.hpp"

#include <WebView2.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "log.hpp"
#include "pagina/recursos.hpp"
#include "pagina/script_ponte.hpp"
#include "plataforma/windows/medidas_janela.hpp"
#include "plataforma/windows/primeiro_plano_win32.hpp"
#include "plataforma/windows/programa/com.hpp"
#include "plataforma/windows/programa/fluxo_resposta.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt {
namespace {

constexpr UINT msg_tarefas = WM_APP + 1;

using win32::estreito;
using win32::largo;

std::string hresult(HRESULT r) {
    char texto[16];
    wsprintfA(texto, "0x%08lX", static_cast<unsigned long>(r));
    return texto;
}

// WebView2Loader.dll, loaded at run time: a missing DLL is then an error the program reports
// instead of a loader failure before main.
using CriarAmbiente =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using VersaoDisponivel = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

struct Carregador {
    HMODULE modulo = nullptr;
    CriarAmbiente criar = nullptr;
    VersaoDisponivel versao = nullptr;
};

const Carregador& carregador() {
    static const Carregador c = [] {
        Carregador r;
        // Only beside the program: never a DLL of that name from the working folder or PATH.
        r.modulo =
            LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (r.modulo != nullptr) {
            r.criar = reinterpret_cast<CriarAmbiente>(  // NOLINT: the loader's exported function
                reinterpret_cast<void*>(
                    GetProcAddress(r.modulo, "CreateCoreWebView2EnvironmentWithOptions")));
            r.versao = reinterpret_cast<VersaoDisponivel>(  // NOLINT
                reinterpret_cast<void*>(
                    GetProcAddress(r.modulo, "GetAvailableCoreWebView2BrowserVersionString")));
        }
        return r;
    }();
    return c;
}

// The web view's user data (cache, local storage) under the user's own ravoQT folder; without
// LOCALAPPDATA the web view picks its default beside the program.
std::wstring pasta_dados() {
    wchar_t pasta[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", pasta, MAX_PATH * 2);
    if (n == 0 || n >= MAX_PATH * 2) return {};
    return std::wstring(pasta, n) + L"\\ravoQT\\WebView2";
}

UINT dpi_da_janela(HWND hwnd) {
    using Funcao = UINT(WINAPI*)(HWND);
    static const auto funcao = reinterpret_cast<Funcao>(  // NOLINT: optional API (Windows 10 1607)
        reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (funcao != nullptr && hwnd != nullptr) return funcao(hwnd);
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96U;
}

UINT dpi_do_monitor(HMONITOR monitor) {
    using Funcao = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    UINT x = 0;
    UINT y = 0;
    if (shcore != nullptr) {
        const auto funcao = reinterpret_cast<Funcao>(  // NOLINT: optional API (Windows 8.1)
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        if (funcao != nullptr && SUCCEEDED(funcao(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y))) {
            return x;
        }
    }
    return dpi_da_janela(nullptr);
}

// The request's body, read up to one byte past the channel's limit (enough to refuse it).
std::string ler_corpo(ICoreWebView2WebResourceRequest* pedido) {
    std::string corpo;
    com::Ptr<IStream> fluxo;
    if (FAILED(pedido->get_Content(fluxo.receber())) || !fluxo) return corpo;
    char bloco[65536];
    while (corpo.size() <= maximo_corpo_ipc) {
        ULONG lidos = 0;
        const HRESULT r = fluxo->Read(bloco, sizeof bloco, &lidos);
        if (lidos > 0) corpo.append(bloco, lidos);
        if (FAILED(r) || r == S_FALSE || lidos == 0) break;
    }
    return corpo;
}

}  // namespace

std::optional<std::string> verificar_webview2() {
    const Carregador& c = carregador();
    if (c.modulo == nullptr) {
        return "WebView2Loader.dll não carregou (erro " + std::to_string(GetLastError()) + ")";
    }
    if (c.criar == nullptr || c.versao == nullptr)
        return "WebView2Loader.dll não tem as suas funções";
    com::TextoCom versao;
    const HRESULT r = c.versao(nullptr, versao.receber());
    if (FAILED(r) || versao.texto().empty()) {
        return "o WebView2 Runtime não está instalado (" + hresult(r) + ")";
    }
    return std::nullopt;
}

struct ShellWebView2::Web {
    com::Ptr<ICoreWebView2Environment> ambiente;
    com::Ptr<ICoreWebView2Controller> controlador;
    com::Ptr<ICoreWebView2> vista;
};

// ---- JanelaWin32 ----

void JanelaWin32::mostrar() {
    shell_.no_ciclo([this] { ShowWindow(shell_.hwnd_, SW_SHOW); });
}

void JanelaWin32::restaurar() {
    shell_.no_ciclo([this] {
        if (IsIconic(shell_.hwnd_)) ShowWindow(shell_.hwnd_, SW_RESTORE);
    });
}

void JanelaWin32::focar() {
    shell_.no_ciclo([this] {
        HWND hwnd = shell_.hwnd_;
        // A later start allowed us (AllowSetForegroundWindow) before handing its arguments over;
        // after the shortcut the program in front holds the right, and we borrow its input.
        if (!win32::tomar_primeiro_plano(hwnd)) {
            escrever_log("janela: o Windows não deu o primeiro plano à janela");
        }
        if (shell_.web_ && shell_.web_->controlador) {
            shell_.web_->controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
    });
}

void JanelaWin32::esconder() {
    shell_.no_ciclo([this] { ShowWindow(shell_.hwnd_, SW_HIDE); });
}

void JanelaWin32::ao_pedir_fecho(std::function<bool()> tratador) {
    shell_.no_ciclo([this, tratador = std::move(tratador)]() mutable {
        tratador_fecho_ = std::move(tratador);
    });
}

// ---- ShellWebView2 ----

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
    if (carregador().criar == nullptr) {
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
    const UINT dpi = dpi_do_monitor(monitor);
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
    PostMessageW(hwnd_, msg_tarefas, 0, 0);

    if (auto erro = criar_ambiente()) return erro;
    if (definicoes.visivel) ShowWindow(hwnd_, SW_SHOW);
    return std::nullopt;
}

std::optional<std::string> ShellWebView2::criar_ambiente() {
    const std::wstring dados = pasta_dados();
    const HRESULT r = carregador().criar(
        nullptr, dados.empty() ? nullptr : dados.c_str(), nullptr,
        com::tratador<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this](HRESULT resultado, ICoreWebView2Environment* ambiente) {
                return ao_ambiente(resultado, ambiente);
            })
            .get());
    // Told as the asynchronous failures are, so that the user reads why.
    if (FAILED(r)) falhar("o ambiente do WebView2 não foi criado (" + hresult(r) + ")", r);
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
        falhar("o ambiente do WebView2 não foi criado (" + hresult(resultado) + ")",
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
    if (FAILED(r)) falhar("a vista web não foi criada (" + hresult(r) + ")");
    return S_OK;
}

HRESULT ShellWebView2::ao_controlador(HRESULT resultado, ICoreWebView2Controller* controlador) {
    if (FAILED(resultado) || controlador == nullptr) {
        falhar("a vista web não foi criada (" + hresult(resultado) + ")");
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
    com::Ptr<ICoreWebView2Settings> ajustes;
    if (SUCCEEDED(vista->get_Settings(ajustes.receber())) && ajustes) {
        // An app window, not a browser: no zoom, no status bar, no browser keys (reload, find,
        // print, developer tools); the page's own keys keep working.
        ajustes->put_IsZoomControlEnabled(FALSE);
        ajustes->put_IsStatusBarEnabled(FALSE);
        ajustes->put_AreDevToolsEnabled(FALSE);
        ajustes->put_AreHostObjectsAllowed(FALSE);
        ajustes->put_IsWebMessageEnabled(FALSE);
        ajustes->put_IsScriptEnabled(TRUE);
        if (auto a3 = ajustes.como<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
            a3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        }
        if (auto a5 = ajustes.como<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
            a5->put_IsPinchZoomEnabled(FALSE);
        }
        if (auto a6 = ajustes.como<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
            a6->put_IsSwipeNavigationEnabled(FALSE);
        }
    }
    EventRegistrationToken ficha{};
    // Browser entries (reload, back, inspect) make no sense in an app window; cut, copy and paste
    // in text fields stay.
    if (auto v11 = web_->vista.como<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
        v11->add_ContextMenuRequested(
            com::tratador<ICoreWebView2ContextMenuRequestedEventHandler>(
                IID_ICoreWebView2ContextMenuRequestedEventHandler,
                [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                    com::Ptr<ICoreWebView2ContextMenuTarget> alvo;
                    BOOL editavel = FALSE;
                    if (SUCCEEDED(args->get_ContextMenuTarget(alvo.receber())) && alvo) {
                        alvo->get_IsEditable(&editavel);
                    }
                    if (!editavel) args->put_Handled(TRUE);
                    return S_OK;
                })
                .get(),
            &ficha);
    } else if (com::Ptr<ICoreWebView2Settings> a;
               SUCCEEDED(vista->get_Settings(a.receber())) && a) {
        a->put_AreDefaultContextMenusEnabled(FALSE);
    }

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
                    falhar("o script da ponte não foi registado (" + hresult(resultado) + ")");
                    return S_OK;
                }
                if (web_->vista.get() != vista) return S_OK;  // a view recreated since
                const std::string endereco =
                    std::string(origens_webview2.pagina) + "/" + std::string(definicoes_.pagina);
                vista->Navigate(largo(endereco).c_str());
                return S_OK;
            })
            .get());
    if (FAILED(r)) falhar("o script da ponte não foi registado (" + hresult(r) + ")");
}

void ShellWebView2::atender(ICoreWebView2WebResourceRequestedEventArgs* args) {
    com::Ptr<ICoreWebView2WebResourceRequest> pedido;
    if (FAILED(args->get_Request(pedido.receber())) || !pedido) {
        // Every request that reaches us is answered: one left alone goes to the network.
        responder(args, RespostaWeb{.estado = 400,
                                    .cabecalhos = {{"Content-Type", "text/plain; charset=utf-8"}},
                                    .corpo = "the request could not be read"});
        return;
    }
    com::TextoCom uri;
    com::TextoCom metodo;
    pedido->get_Uri(uri.receber());
    pedido->get_Method(metodo.receber());
    PedidoWeb web;
    web.metodo = estreito(metodo.texto());
    web.endereco = estreito(uri.texto());
    if (servidor_.e_do_canal(web.endereco)) {
        web.corpo = ler_corpo(pedido.get());
        com::TextoCom fonte;
        web_->vista->get_Source(fonte.receber());
        web.documento = estreito(fonte.texto());
    }
    // A command may answer after this handler returns (a read on a worker, an operation): the
    // request is then held open with a deferral until the answer comes, on this thread.
    struct Pendente {
        com::Ptr<ICoreWebView2WebResourceRequestedEventArgs> args;
        com::Ptr<ICoreWebView2Deferral> adiamento;
        bool respondido = false;
    };
    auto pendente = std::make_shared<Pendente>();
    pendente->args = com::Ptr<ICoreWebView2WebResourceRequestedEventArgs>::copiar(args);
    servidor_.atender(std::move(web), [this, pendente](RespostaWeb r) {
        pendente->respondido = true;
        responder(pendente->args.get(), std::move(r));
        if (pendente->adiamento) pendente->adiamento->Complete();
        pendente->args = {};
        pendente->adiamento = {};
    });
    if (!pendente->respondido) args->GetDeferral(pendente->adiamento.receber());
}

void ShellWebView2::responder(ICoreWebView2WebResourceRequestedEventArgs* args,
                              RespostaWeb resposta) {
    std::string cabecalhos;
    for (const auto& [nome, valor] : resposta.cabecalhos) {
        if (!cabecalhos.empty()) cabecalhos += "\r\n";
        cabecalhos += nome + ": " + valor;
    }
    // The engine reads the body on threads of its own.
    com::Ptr<IStream> fluxo = com::fluxo_de_leitura(std::move(resposta.corpo));
    com::Ptr<ICoreWebView2WebResourceResponse> r;
    const std::wstring razao = largo(razao_estado(resposta.estado));
    const HRESULT feito = web_->ambiente->CreateWebResourceResponse(
        fluxo.get(), resposta.estado, razao.c_str(), largo(cabecalhos).c_str(), r.receber());
    if (SUCCEEDED(feito)) {
        args->put_Response(r.get());
    } else {
        escrever_log("WebView2: a resposta não foi criada (" + hresult(feito) + ")");
    }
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
    {
        std::lock_guard trinco(mutex_tarefas_);
        tarefas_.push_back(std::move(tarefa));
    }
    if (hwnd_ != nullptr) PostMessageW(hwnd_, msg_tarefas, 0, 0);
}

void ShellWebView2::adiar(std::function<void()> tarefa) {
    {
        std::lock_guard trinco(mutex_tarefas_);
        tarefas_.push_back(std::move(tarefa));
    }
    if (hwnd_ != nullptr) PostMessageW(hwnd_, msg_tarefas, 0, 0);
}

void ShellWebView2::executar_tarefas() {
    while (true) {
        std::function<void()> tarefa;
        {
            std::lock_guard trinco(mutex_tarefas_);
            if (tarefas_.empty()) return;
            tarefa = std::move(tarefas_.front());
            tarefas_.pop_front();
        }
        tarefa();
    }
}

void ShellWebView2::sair(int codigo) {
    no_ciclo([this, codigo] {
        codigo_saida_ = codigo;
        a_sair_ = true;
        PostQuitMessage(codigo);
    });
}

LRESULT CALLBACK ShellWebView2::procedimento(HWND hwnd, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == WM_NCCREATE) {
        const auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(l);  // NOLINT: Win32 idiom
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));  // NOLINT
    }
    auto* self =
        reinterpret_cast<ShellWebView2*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));  // NOLINT
    if (self == nullptr || self->hwnd_ == nullptr) return DefWindowProcW(hwnd, mensagem, w, l);
    return self->tratar(mensagem, w, l);
}

LRESULT ShellWebView2::tratar(UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == msg_sair_ && msg_sair_ != 0) {
        sair(0);
        return 0;
    }
    switch (mensagem) {
        case msg_tarefas:
            executar_tarefas();
            return 0;
        case WM_CLOSE: {
            // The window is never destroyed while the program runs: closing hides it.
            const bool cancelar = janela_->tratador_fecho_ ? janela_->tratador_fecho_() : true;
            if (cancelar) ShowWindow(hwnd_, SW_HIDE);
            return 0;
        }
        case WM_SIZE:
            ajustar_vista();
            return 0;
        case WM_SHOWWINDOW:
            if (web_->controlador) web_->controlador->put_IsVisible(w != 0 ? TRUE : FALSE);
            break;
        case WM_MOVE:
        case WM_MOVING:
            if (web_->controlador) web_->controlador->NotifyParentWindowPositionChanged();
            break;
        case WM_SETFOCUS:
            if (web_->controlador) {
                web_->controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            }
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limites = reinterpret_cast<MINMAXINFO*>(l);  // NOLINT: Win32 idiom
            const SIZE minimo =
                win32::tamanho_exterior(definicoes_.largura_minima, definicoes_.altura_minima,
                                        dpi_da_janela(hwnd_), WS_OVERLAPPEDWINDOW);
            limites->ptMinTrackSize.x = minimo.cx;
            limites->ptMinTrackSize.y = minimo.cy;
            return 0;
        }
        case WM_DPICHANGED: {
            const auto* sugerido = reinterpret_cast<const RECT*>(l);  // NOLINT: Win32 idiom
            SetWindowPos(hwnd_, nullptr, sugerido->left, sugerido->top,
                         sugerido->right - sugerido->left, sugerido->bottom - sugerido->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (w != 0) sair(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, mensagem, w, l);
}

}  // namespace ravoqt
