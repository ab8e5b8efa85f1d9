// The Windows program: the WebView2 window shell, the Win32 services, and the start-up of
// arranque.hpp.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "aplicacao.hpp"
#include "arranque.hpp"
#include "atalho.hpp"
#include "atualizador.hpp"
#include "bandeja.hpp"
#include "captura.hpp"
#include "definicoes.hpp"
#include "documento_atualizacao.hpp"
#include "integracao_registo.hpp"
#include "listagem.hpp"
#include "log.hpp"
#include "pedido_copia.hpp"
#include "plataforma/windows/atalhos_win32.hpp"
#include "plataforma/windows/bandeja_win32.hpp"
#include "plataforma/windows/clipboard_win32.hpp"
#include "plataforma/windows/instalador_win32.hpp"
#include "plataforma/windows/instancia_unica_win32.hpp"
#include "plataforma/windows/processos_win32.hpp"
#include "plataforma/windows/programa/ajuda_windows.hpp"
#include "plataforma/windows/programa/escrita_clipboard.hpp"
#include "plataforma/windows/programa/falhas_webview2.hpp"
#include "plataforma/windows/programa/shell_webview2.hpp"
#include "plataforma/windows/registo_win32.hpp"
#include "plataforma/windows/sistema_win32.hpp"
#include "plataforma/windows/teclado_sendinput.hpp"
#include "plataforma/windows/textos_bandeja.hpp"
#include "plataforma/windows/transporte_winhttp.hpp"

namespace {

using namespace ravoqt;
using win32::estreito;
using win32::largo;

std::vector<std::string> argumentos_do_processo() {
    int n = 0;
    LPWSTR* lista = CommandLineToArgvW(GetCommandLineW(), &n);
    std::vector<std::string> argumentos;
    for (int i = 0; lista != nullptr && i < n; ++i) argumentos.push_back(estreito(lista[i]));
    if (lista != nullptr) LocalFree(lista);
    return argumentos;
}

std::string pasta_de_trabalho() {
    wchar_t pasta[32768];
    const DWORD n = GetCurrentDirectoryW(32768, pasta);
    return n == 0 || n >= 32768 ? std::string() : estreito(std::wstring_view(pasta, n));
}

bool tem(const std::vector<std::string>& argumentos, std::string_view chave) {
    for (const auto& a : argumentos) {
        if (a == chave) return true;
    }
    return false;
}

// A program of the windows subsystem has no console: text for whoever started it goes to the
// handle it was given (a pipe or a file), else to the console of the parent, if any.
void escrever_saida(std::string_view texto, DWORD qual = STD_OUTPUT_HANDLE) {
    HANDLE h = GetStdHandle(qual);
    bool consola_propria = false;
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        if (AttachConsole(ATTACH_PARENT_PROCESS) == FALSE) return;
        h = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        consola_propria = true;
    }
    DWORD escritos = 0;
    WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    if (consola_propria) CloseHandle(h);
}

// What the user reads follows the user's language as the page does: English for English,
// Portuguese otherwise. The log stays Portuguese.
bool em_ingles() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_ENGLISH; }

// What the user reads when the web engine cannot run here, by its reason.
void avisar_falha_webview2(FalhaWebView2 falha, HRESULT codigo) {
    MessageBoxW(nullptr, texto_falha_webview2(falha, em_ingles(), codigo).c_str(), L"ravoQT",
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void avisar_sem_carregador() {
    MessageBoxW(nullptr,
                em_ingles()
                    ? L"A file of ravoQT (WebView2Loader.dll) is missing from the program's "
                      L"folder.\n\nPlease install ravoQT again."
                    : L"Falta um ficheiro do ravoQT (WebView2Loader.dll) na pasta do "
                      L"programa.\n\nInstale o ravoQT de novo.",
                L"ravoQT", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void avisar_elevado() {
    const wchar_t* texto =
        !em_ingles()
            ? L"O ravoQT foi aberto como administrador e não corre assim: os menus do "
              L"Explorador, o arranque com a sessão e os outros programas não chegam a um ravoQT "
              L"de administrador.\n\nAbra-o de novo sem \"Executar como administrador\"."
            : L"ravoQT was started as administrator and does not run that way: Explorer's "
              L"menus, the start at sign-in and other programs cannot reach an administrator's "
              L"ravoQT.\n\nStart it again without \"Run as administrator\".";
    MessageBoxW(nullptr, texto, L"ravoQT", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

// The single instance could not be taken nor handed the start (another program holds its mutex,
// or the running ravoQT does not answer): a program started from a menu has no console, so the
// user is told in a message box.
void avisar_sem_instancia(const std::string& motivo) {
    const std::wstring detalhe = win32::largo(motivo);
    const std::wstring texto =
        !em_ingles()
            ? L"O ravoQT não arrancou: " + detalhe +
                  L".\n\nSe o ravoQT já está aberto, saia dele (\"Sair\" no ícone da área de "
                  L"notificação) e volte a abri-lo; se não, reinicie a sessão."
            : L"ravoQT did not start (" + detalhe +
                  L").\n\nIf ravoQT is already open, quit it (\"Sair\" in its notification-area "
                  L"icon's menu) and start it again; otherwise sign out and back in.";
    MessageBoxW(nullptr, texto.c_str(), L"ravoQT", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void tornar_ciente_de_dpi() {
    // Per monitor, v2, by API call: the manifest asks for nothing but the common controls.
    using Funcao = BOOL(WINAPI*)(HANDLE);
    const auto funcao = reinterpret_cast<Funcao>(  // NOLINT: optional API (Windows 10 1703)
        reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (funcao == nullptr || funcao(reinterpret_cast<HANDLE>(-4)) == FALSE) {  // NOLINT
        SetProcessDPIAware();
    }
}

// The services of the Windows host, wired into the application.
struct Servicos {
    Servicos(Estado& estado, ShellWebView2& shell, Integracao& integracao)
        : bandeja(win32::icone_da_aplicacao(), [](std::string_view linha) { escrever_log(linha); }),
          app{.estado = estado,
              .shell = shell,
              .atalhos = atalhos,
              .bandeja = bandeja,
              .clipboard = clipboard,
              .teclado = teclado,
              .integracao = integracao,
              .relogio = relogio_do_sistema(),
              .lancar_fio = lancar_fio_solto(),
              .registar_log = [](std::string_view linha) { escrever_log(linha); },
              .nossa_janela = [&shell]() -> std::optional<std::int64_t> {
                  if (shell.hwnd() == nullptr) return std::nullopt;
                  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(shell.hwnd()));
              },
              .item_de_caminho = [](const std::string& c) { return item_de_caminho(c); },
              .textos = textos_bandeja_windows(em_ingles() ? "en" : "pt")} {
        atalhos.ao_evento(
            [this](const Acorde& acorde, EstadoTecla estado) { ao_atalho(app, acorde, estado); });
    }

    win32::AtalhosWin32 atalhos;
    win32::ClipboardWin32 clipboard;
    win32::TecladoSendInput teclado;
    win32::BandejaWin32 bandeja;
    Aplicacao app;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instancia*/, HINSTANCE /*anterior*/, PWSTR /*linha*/,
                    int /*mostrar*/) {
    const std::vector<std::string> argumentos = argumentos_do_processo();
    const std::vector<std::string> sem_programa(argumentos.begin() + (argumentos.empty() ? 0 : 1),
                                                argumentos.end());
    // Asked by people and scripts, never by the program itself: answered with no instance.
    if (sem_programa.size() == 1 && sem_programa.front() == "--version") {
        escrever_saida(std::string(nome_produto) + " " + std::string(versao_produto()) + "\n");
        return 0;
    }
    if (tem(sem_programa, "--help")) {
        escrever_saida(texto_ajuda_windows(em_ingles()));
        return 0;
    }

    tornar_ciente_de_dpi();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    win32::RegistoWin32 registo;
    win32::ProcessosWin32 processos;
    IntegracaoRegisto integracao(registo, processos, relogio_do_sistema());
    std::optional<win32::InstanciaUnicaWin32> instancia;
    instancia.emplace();
    Estado estado;
    // The updater's transport and installer outlive the shell that calls them.
    win32::TransporteWinHttp transporte;
    win32::InstaladorWin32 instalador(win32::pastas_do_sistema());
    std::optional<ShellWebView2> shell;
    // The page's copies, owned by the shell's window.
    EscritaClipboardWin32 escrita_clipboard([&shell] { return shell ? shell->hwnd() : nullptr; });
    std::unique_ptr<Servicos> servicos;
    std::optional<std::string> sem_webview2;
    // Why this start cannot run at all (no web engine, or as administrator), for the log.
    std::optional<std::string> sem_arranque;
    // Why the web view failed after the start, told once the loop has ended.
    std::optional<std::pair<FalhaWebView2, HRESULT>> falha_webview2;
    // A first start that only had the command line to act on: nothing to run.
    bool so_linha_de_comando = false;
    bool reiniciar = false;

    PassosArranque passos;
    passos.tomar_instancia = [&] {
        return instancia->tomar(argumentos, pasta_de_trabalho(),
                                [&](std::vector<std::string> outros, const std::string& pasta) {
                                    if (servicos)
                                        segunda_instancia(servicos->app, std::move(outros), pasta);
                                });
    };
    passos.construir = [&]() -> std::optional<std::string> {
        // Nothing runs that could be removed or ended: the integration needs no window, no tray
        // and no web engine, and neither does telling that nothing is running.
        if (tem(sem_programa, chave_remover)) {
            if (tem(sem_programa, chave_instalar)) (void)integracao.instalar_integracao();
            integracao.remover_integracao();
            so_linha_de_comando = true;
            return std::nullopt;
        }
        if (tem(sem_programa, chave_sair)) {
            escrever_saida(em_ingles() ? "ravoQT is not running\n" : "O ravoQT não está a correr\n",
                           STD_ERROR_HANDLE);
            so_linha_de_comando = true;
            return std::nullopt;
        }
        if (win32::elevado_acima_do_ambiente()) {
            sem_arranque = "o ravoQT não corre como administrador";
            return sem_arranque;
        }
        if ((sem_webview2 = verificar_webview2())) {
            sem_arranque = "WebView2: " + *sem_webview2;
            return sem_arranque;
        }
        shell.emplace(estado);
        shell->operacoes().registar_operacao("shell/processo/reiniciar",
                                             [&](std::string, auto responder) {
                                                 // After an update the installer, waiting for this
                                                 // process to end, starts the new version itself:
                                                 // starting this one again would only stand in its
                                                 // way.
                                                 reiniciar = !instalador.instalador_iniciado();
                                                 responder(RespostaJson{"null"});
                                                 shell->sair(0);
                                             });
        // Checks, downloads and the install run on workers of their own; the installer, once
        // started, has the program quit (by its window), or the page restarts it.
        registar_atualizador(
            shell->operacoes(), *shell, transporte, instalador,
            definicoes_atualizacao(plataforma_windows),
            [](std::string_view linha) { escrever_log(linha); }, lancar_fio_solto());
        registar_escrita_clipboard(shell->operacoes(), escrita_clipboard);
        shell->ao_falhar([&](const std::string& descricao, HRESULT codigo) {
            // The user is told once the loop has ended and the instance is given up.
            escrever_log("WebView2: " + descricao);
            falha_webview2.emplace(
                classificar_falha_webview2(codigo, !verificar_webview2().has_value()), codigo);
            shell->sair(1);
        });
        if (auto erro = shell->construir(janela_principal)) return erro;
        servicos = std::make_unique<Servicos>(estado, *shell, integracao);
        return preparar(servicos->app, sem_programa);
    };
    passos.correr = [&] { return so_linha_de_comando ? 0 : shell->correr(); };

    std::ostringstream erros;
    int codigo = arrancar(passos, erros);
    if (const auto& erro = instancia->erro()) {
        escrever_log(mensagem_fatal(*erro));
        escrever_saida(mensagem_fatal(*erro) + "\n", STD_ERROR_HANDLE);
        // The installer's own calls stay silent: a dialog would hold the installation up.
        if (!tem(sem_programa, chave_instalar) && !tem(sem_programa, chave_remover)) {
            avisar_sem_instancia(*erro);
        }
        return 1;
    }
    if (!erros.str().empty()) {
        escrever_saida(erros.str(), STD_ERROR_HANDLE);
        // A program of the windows subsystem started at sign-in has no standard error: the
        // log is where a failed start can be read.
        if (!sem_arranque) {
            std::string linha = erros.str();
            while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r'))
                linha.pop_back();
            escrever_log(linha);
        }
    }
    // The web view's processes end before this one, while it still holds the instance.
    if (shell) shell->fechar();
    // The loop's quit request would close at once a message box shown below.
    for (MSG msg{}; PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;) {
    }
    // The tray icon and the hotkeys go with their services; the instance lets go of its mutex
    // and window, so that a relaunch becomes the new instance, and so that a start made while
    // the user reads a message below does its own work instead of handing it to a program that
    // can no longer act on it.
    servicos.reset();
    instancia.reset();
    if (sem_arranque) {
        // The integration needs no web engine: the installer's calls still do their work,
        // without a dialog in their way; any other start tells the user.
        escrever_log(*sem_arranque);
        if (tem(sem_programa, chave_instalar)) {
            // What was asked is done: the installer's call succeeds.
            if (auto feito = integracao.instalar_integracao(); !feito) {
                escrever_log("instalar: " + feito.falha().texto);
            } else {
                codigo = 0;
            }
        } else if (sem_webview2 && sem_webview2->starts_with("WebView2Loader.dll")) {
            avisar_sem_carregador();
        } else if (sem_webview2) {
            avisar_falha_webview2(FalhaWebView2::runtime_ausente, E_FAIL);
        } else {
            avisar_elevado();
        }
    } else if (falha_webview2) {
        avisar_falha_webview2(falha_webview2->first, falha_webview2->second);
    }
    if (reiniciar) {
        // It starts as a plain start would, with the window shown.
        wchar_t programa[32768];
        const DWORD n = GetModuleFileNameW(nullptr, programa, 32768);
        if (n > 0 && n < 32768) {
            win32::ProcessosWin32 lancador;
            (void)lancador.lancar(estreito(std::wstring_view(programa, n)), {});
        }
    }
    // A capture, a path batch or the Win+Z watcher may still run on its own thread with
    // references to the services above: end without destroying them under it.
    ExitProcess(static_cast<UINT>(codigo));
}
