// The Linux program: GTK3 + WebKitGTK window shell, single instance over a Unix socket, and the
// start-up of arranque.hpp.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arranque.hpp"
#include "atualizador.hpp"
#include "definicoes.hpp"
#include "documento_atualizacao.hpp"
#include "log.hpp"
#include "pedido_copia.hpp"
#include "pedido_transferencia.hpp"
#include "plataforma/linux/ajuda.hpp"
#include "plataforma/linux/aviso_captura.hpp"
#include "plataforma/linux/ciclo_principal.hpp"
#include "plataforma/linux/clipboard_x11.hpp"
#include "plataforma/linux/escrita_clipboard_gtk.hpp"
#include "plataforma/linux/ficheiros_largados.hpp"
#include "plataforma/linux/idioma.hpp"
#include "plataforma/linux/instalacao.hpp"
#include "plataforma/linux/instalador_linux.hpp"
#include "plataforma/linux/instancia_unica.hpp"
#include "plataforma/linux/integracao_xdg.hpp"
#include "plataforma/linux/pintura.hpp"
#include "plataforma/linux/servicos_x11.hpp"
#include "plataforma/linux/shell_gtk.hpp"
#include "plataforma/linux/sonda.hpp"
#include "plataforma/linux/textos_bandeja.hpp"
#include "plataforma/linux/transferencias.hpp"
#include "plataforma/linux/transporte_curl.hpp"
#include "plataforma/linux/wayland/servicos_wayland.hpp"
#include "plataforma/nula/integracao_ausente.hpp"
#include "plataforma/relogio.hpp"

namespace {

using ravoqt::InstanciaUnicaLinux;

// Descriptors of the instance handed over by the launcher (lancador/main.cpp), if any; the
// variable is cleared so that nothing started from here inherits it.
std::optional<InstanciaUnicaLinux::Descritores> descritores_do_lancador() {
    const char* valor = std::getenv("RAVOQT_INSTANCIA");  // NOLINT(concurrency-mt-unsafe)
    if (valor == nullptr) return std::nullopt;
    InstanciaUnicaLinux::Descritores fds{-1, -1};
    const bool lido = std::sscanf(valor, "%d,%d", &fds.trinco, &fds.escuta) == 2;
    ::unsetenv("RAVOQT_INSTANCIA");
    if (!lido || fds.trinco < 0 || fds.escuta < 0) return std::nullopt;
    return fds;
}

// What a restart runs: the launcher of the version in use when installed, else this program.
std::filesystem::path programa_do_reinicio() {
    std::error_code erro;
    const auto proprio = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (!erro) {
        if (const auto instalacao = ravoqt::instalacao_de(proprio)) {
            return ravoqt::lancador_estavel(*instalacao);
        }
    }
    return "/proc/self/exe";
}

// The program's own state folder (the log's), made as XDG programs make theirs: private to the
// user, parents included. One that exists is left as it is.
void criar_pasta_de_estado() {
    const auto log = ravoqt::caminho_do_log();
    if (!log) return;
    (void)g_mkdir_with_parents(log->parent_path().c_str(), 0700);
}

// The page's export: saved where downloads go, on a thread of its own (a slow disk must not hold
// the window), answering with the path once the file is whole.
void guardar_transferencia_em_fundo(const ravoqt::LancarFio& lancar_fio, const std::string& corpo,
                                    std::function<void(ravoqt::Resposta)> responder) {
    auto pedido = ravoqt::ler_pedido_transferencia(corpo);
    if (auto* erro = std::get_if<ravoqt::ErroShell>(&pedido)) {
        responder(std::move(*erro));
        return;
    }
    lancar_fio([pedido = std::get<ravoqt::PedidoTransferencia>(std::move(pedido)),
                responder = std::move(responder)] {
        auto feito = ravoqt::guardar_transferencia(ravoqt::pasta_de_transferencias(), pedido.nome,
                                                   pedido.bytes);
        if (auto* caminho = std::get_if<std::filesystem::path>(&feito)) {
            responder(ravoqt::RespostaJson{nlohmann::json{{"caminho", caminho->string()}}.dump()});
        } else {
            responder(ravoqt::Rejeicao{std::get<std::string>(feito)});
        }
    });
}

std::string pasta_de_trabalho() {
    std::error_code erro;
    auto pasta = std::filesystem::current_path(erro);
    return erro ? std::string() : pasta.string();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ravoqt;
    marcar_etapa("main");
    const std::vector<std::string> argumentos(argv, argv + argc);
    const std::vector<std::string> sem_programa(argumentos.begin() + (argc > 0 ? 1 : 0),
                                                argumentos.end());

    if (std::find(sem_programa.begin(), sem_programa.end(), "--help") != sem_programa.end()) {
        std::cout << texto_ajuda(ajuda_em_ingles());
        return 0;
    }
    criar_pasta_de_estado();
    escolher_pintura_webkit();
    g_set_prgname(std::string(nome_pacote).c_str());
    g_set_application_name(std::string(nome_produto).c_str());
    // The desktop services follow GDK's backend: native Wayland in a Wayland session, X11
    // elsewhere (GDK_BACKEND=x11 still asks for XWayland).
    gdk_set_allowed_backends(std::getenv("WAYLAND_DISPLAY") !=
                                     nullptr  // NOLINT(concurrency-mt-unsafe)
                                 ? "wayland,x11,*"
                                 : "x11,*");

    auto pasta = pasta_da_instancia();
    if (const auto* erro = std::get_if<std::string>(&pasta)) {
        std::cerr << mensagem_fatal(*erro) << '\n';
        return 1;
    }
    std::optional<InstanciaUnicaLinux> instancia;
    instancia.emplace(agendar_no_ciclo, std::get<std::filesystem::path>(pasta));

    // The updater's platform half: HTTPS over libcurl and the installer of a user-owned tree.
    // They outlive the shell, whose operations use them from worker threads.
    TransporteCurl transporte = TransporteCurl::do_programa();
    InstaladorLinux instalador = InstaladorLinux::do_programa();
    // The page's copies, written by the shell's operation on the loop.
    EscritaClipboardGtk escrita_clipboard;
    // The shell operations' workers.
    const LancarFio lancar_fio = lancar_fio_solto();
    Estado estado;
    std::optional<ShellGtk> shell;
    // The file-manager entries and autostart live in the user's XDG folders; without a HOME
    // there is nowhere to put them. They run the launcher, which hands a later start over quickly.
    std::unique_ptr<Integracao> integracao;
    if (auto pastas = PastasXdg::do_ambiente()) {
        integracao = std::make_unique<IntegracaoXdg>(programa_das_entradas(), std::move(*pastas));
    } else {
        integracao = std::make_unique<IntegracaoAusente>();
    }
    std::optional<ServicosX11> servicos;
    std::optional<ServicosWayland> servicos_wayland;
    Aplicacao* app = nullptr;
    bool reiniciar = false;

    PassosArranque passos;
    passos.tomar_instancia = [&] {
        auto ao_segundo = [&](std::vector<std::string> outros, const std::string& pasta_outra) {
            if (app == nullptr) return;
            if (std::ranges::find(outros, chave_capturar) != outros.end()) {
                avisar_captura(app->shell);
            }
            segunda_instancia(*app, std::move(outros), pasta_outra);
        };
        if (auto fds = descritores_do_lancador()) {
            if (instancia->adotar(*fds, ao_segundo)) return true;
        }
        return instancia->tomar(argumentos, pasta_de_trabalho(), ao_segundo);
    };
    passos.construir = [&]() -> std::optional<std::string> {
        if (!gtk_init_check(nullptr, nullptr)) return "não há ecrã gráfico (DISPLAY)";
        marcar_etapa("gtk");
        shell.emplace(estado);
        registar_atualizador(
            shell->operacoes(), *shell, transporte, instalador,
            definicoes_atualizacao(plataforma_linux),
            [](std::string_view linha) { escrever_log(linha); }, lancar_fio);
        shell->operacoes().registar_operacao(
            "shell/processo/reiniciar", [&](const std::string& /*argumentos*/, auto responder) {
                reiniciar = true;
                responder(RespostaJson{"null"});
                shell->sair(0);
            });
        registar_escrita_clipboard(shell->operacoes(), escrita_clipboard);
        shell->operacoes().registar_operacao(
            std::string(operacao_guardar_transferencia),
            [lancar_fio](const std::string& argumentos, std::function<void(Resposta)> responder) {
                guardar_transferencia_em_fundo(lancar_fio, argumentos, std::move(responder));
            });
        // The files a file manager copied, for a paste in the page (the web view hands the page
        // their addresses as text only): read off the clipboard on a thread of its own.
        shell->operacoes().registar_operacao(
            "shell/area_transferencia/ficheiros",
            [&app, lancar_fio](const std::string& /*argumentos*/,
                               std::function<void(Resposta)> responder) {
                lancar_fio([&app, responder = std::move(responder)] {
                    std::vector<std::string> caminhos;
                    if (auto lido = app != nullptr ? app->clipboard.ler(std::chrono::seconds(2))
                                                   : std::nullopt) {
                        caminhos = std::move(lido->ficheiros);
                    }
                    responder(RespostaJson{nlohmann::json(caminhos).dump(
                        -1, ' ', false, nlohmann::json::error_handler_t::replace)});
                });
            });
        if (auto erro = shell->construir(janela_principal)) return erro;
        auto* janela = dynamic_cast<JanelaGtk*>(shell->janela(janela_principal.rotulo));
        instancia->ao_id_arranque([janela](std::string id) {
            if (janela != nullptr && !id.empty()) janela->usar_id_arranque(std::move(id));
        });
        // Files a file manager drops on the window, for the page to read.
        ouvir_ficheiros_largados(
            GTK_WIDGET(shell->vista()), [&](const std::vector<std::string>& caminhos) {
                shell->emitir("ravoqt:largados",
                              nlohmann::json(caminhos).dump(
                                  -1, ' ', false, nlohmann::json::error_handler_t::replace));
            });
        // Shortcut, capture, tray and file-manager integration.
        if (sessao_wayland(gdk_display_get_default())) {
            servicos_wayland.emplace(estado, *shell, janela->gtk(), *integracao,
                                     idioma_preferido());
            app = &servicos_wayland->aplicacao();
        } else {
            servicos.emplace(estado, *shell, janela->gtk(), *integracao,
                             textos_bandeja_linux(idioma_preferido()));
            app = &servicos->aplicacao();
        }
        return preparar(*app, sem_programa);
    };
    passos.correr = [&] {
        const int saida = shell->correr();
        guardar_copia_ao_sair(gdk_display_get_default());
        return saida;
    };

    const int codigo = arrancar(passos, std::cerr);
    if (instancia->erro()) {
        std::cerr << mensagem_fatal(*instancia->erro()) << '\n';
        return 1;
    }
    if (reiniciar) {
        // Let go of the lock and the socket first, so that the new process becomes the instance.
        // It starts as a plain start would: with the window shown. Installed, it is the launcher
        // through the link to the version in use: after an update, the new version (this
        // process's own file, /proc/self/exe, is the old one).
        instancia.reset();
        const auto programa = programa_do_reinicio();
        std::string nome = argv[0];
        char* novo[] = {nome.data(), nullptr};
        ::execv(programa.c_str(), novo);
        std::cerr << "ravoQT: " << programa.string() << ": " << std::strerror(errno)
                  << '\n';  // NOLINT(concurrency-mt-unsafe)
    }
    // A capture, a path batch or the Win+Z watcher may still be running on its own thread, with
    // references to the state and services above: end without destroying them under it. Only the
    // instance's socket is taken away first.
    instancia.reset();
    std::exit(codigo);  // NOLINT(concurrency-mt-unsafe): the one way out, on the main thread
}
