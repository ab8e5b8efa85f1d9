#include "arranque.hpp"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "atalho.hpp"
#include "bandeja.hpp"
#include "caminhos.hpp"
#include "captura.hpp"
#include "entrega.hpp"
#include "listagem.hpp"
#include "log.hpp"
#include "plataforma/ficheiros.hpp"
#include "plataforma/texto.hpp"
#include "unicode.hpp"

namespace ravoqt {

namespace {

bool tem(const std::vector<std::string>& argumentos, std::string_view chave) {
    return std::find(argumentos.begin(), argumentos.end(), chave) != argumentos.end();
}

void instalar(Aplicacao& app) {
    // The log's folder comes with the installation: without it nothing is ever logged.
    if (const auto log = caminho_do_log()) {
        std::error_code erro;
        std::filesystem::create_directories(log->parent_path(), erro);
    }
    if (auto feito = app.integracao.instalar_integracao(); !feito) {
        app.registar_log("instalar: " + feito.falha().texto);
    }
}

void remover_e_sair(Aplicacao& app) {
    app.integracao.remover_integracao();
    app.shell.sair(0);
}

// Paths are compared in lower case. A path that is not UTF-8 (a Linux file name is any bytes)
// is compared as it is: lower-casing would turn each stray byte into the same U+FFFD and make
// different files look like one.
std::string chave_de_duplicado(const std::string& argumento) {
    return utf8_reparado(argumento) == argumento ? minusculas(argumento) : argumento;
}

bool e_ficheiro_de_dados(const std::string& caminho) {
    static const std::unordered_set<std::string> extensoes{"xlsx", "csv", "tsv", "txt"};
    return extensoes.count(minusculas(extensao_de(caminho))) != 0;
}

}  // namespace

bool e_caminho(std::string_view argumento) {
    return argumento.size() < 2 || argumento.substr(0, 2) != "--";
}

std::optional<std::string> preparar(Aplicacao& app, const std::vector<std::string>& argumentos) {
    const std::string atalho = registar_atalho(app);
    if (auto montada = montar_bandeja(app, atalho); !montada) return montada.falha().texto;
    if (atalho != atalho_win_z) app.lancar_fio([&app] { vigiar_win_z(app); });

    if (auto* janela = app.shell.janela(rotulo_janela_principal)) {
        // The window is never destroyed while the program runs: closing only hides it.
        janela->ao_pedir_fecho([janela] {
            janela->esconder();
            return true;
        });
    }

    if (tem(argumentos, chave_instalar)) instalar(app);
    if (tem(argumentos, chave_remover)) {
        remover_e_sair(app);
        return std::nullopt;
    }
    if (tem(argumentos, chave_sair)) {
        app.shell.sair(0);
        return std::nullopt;
    }
    if (std::any_of(argumentos.begin(), argumentos.end(), e_caminho)) {
        juntar_caminhos(app, argumentos);  // the batch shows the window
    } else if (!tem(argumentos, chave_fundo) && !tem(argumentos, chave_instalar) &&
               !tem(argumentos, chave_capturar)) {
        if (auto* janela = app.shell.janela(rotulo_janela_principal)) {
            janela->mostrar();
        }
    }
    return std::nullopt;
}

void segunda_instancia(Aplicacao& app, std::vector<std::string> argumentos,
                       const std::string& pasta_de_trabalho) {
    if (tem(argumentos, chave_remover)) {
        remover_e_sair(app);
    } else if (tem(argumentos, chave_sair)) {
        app.shell.sair(0);
    } else if (tem(argumentos, chave_instalar)) {
        instalar(app);
    } else if (tem(argumentos, chave_capturar)) {
        ao_atalho(app, acorde_win_z, EstadoTecla::premida);
    } else if (!tem(argumentos, chave_fundo)) {
        if (!argumentos.empty()) argumentos.erase(argumentos.begin());
        // A relative path names a file of the folder the later start ran in, not of ours (a
        // command typed in a terminal; file managers give full paths).
        for (auto& argumento : argumentos) {
            if (!pasta_de_trabalho.empty() && e_caminho(argumento) && e_relativo(argumento)) {
                std::string_view relativo = argumento;
                while (relativo.starts_with("./")) relativo.remove_prefix(2);
                argumento = juntar(pasta_de_trabalho, relativo);
            }
        }
        juntar_caminhos(app, argumentos);
    }
}

void juntar_caminhos(Aplicacao& app, const std::vector<std::string>& argumentos) {
    // More paths than a listing can show would only be dropped later, after costing the memory
    // and the time of each; they are dropped here, and the listing is marked cut.
    app.estado.caminhos_pendentes.com([&](CaminhosPendentes& pendentes) {
        for (const auto& argumento : argumentos) {
            if (pendentes.caminhos.size() >= limite_da_listagem) {
                pendentes.cortado = true;
                break;
            }
            pendentes.caminhos.push_back(argumento);
        }
    });
    const std::uint64_t geracao = app.estado.geracao.fetch_add(1) + 1;
    app.lancar_fio([&app, geracao] { abrir_caminhos(app, geracao); });
}

void abrir_caminhos(Aplicacao& app, std::uint64_t geracao) {
    app.relogio.dormir(espera_do_lote);
    if (app.estado.geracao.load() != geracao) return;  // a later arrival has its own batch
    CaminhosPendentes chegados = app.estado.caminhos_pendentes.tirar();

    // Duplicates go by their text, then by the file they name: one file spelled many ways
    // (a/./b, a//b, a link to it) is opened once.
    std::vector<std::string> caminhos;
    std::unordered_set<std::string> vistos;
    std::set<std::pair<std::uint64_t, std::uint64_t>> ficheiros_vistos;
    for (auto& argumento : chegados.caminhos) {
        if (!vistos.insert(chave_de_duplicado(argumento)).second) continue;
        if (!e_caminho(argumento)) continue;
        const auto meta = ler_metadados(argumento);
        if (!meta) continue;
        if (meta->identidade && !ficheiros_vistos.insert(*meta->identidade).second) continue;
        caminhos.push_back(std::move(argumento));
    }

    if (caminhos.empty() && !chegados.cortado) {
        if (auto* janela = app.shell.janela(rotulo_janela_principal)) {
            janela->mostrar();
            janela->focar();
        }
        return;
    }
    if (caminhos.size() == 1 && !chegados.cortado) {
        const auto meta = ler_metadados(caminhos.front());
        if (meta && !meta->e_pasta && e_ficheiro_de_dados(caminhos.front())) {
            entregar(app.estado, app.shell,
                     EntradaFicheiro{caminhos.front(), nome_de(caminhos.front())});
            return;
        }
    }
    EntradaFicheiros listagem = listar(caminhos, false);
    listagem.cortado = listagem.cortado || chegados.cortado;
    entregar(app.estado, app.shell, listagem);
}

std::string mensagem_fatal(std::string_view descricao) {
    return "ravoQT não arrancou: " + std::string(descricao);
}

int arrancar(const PassosArranque& passos, std::ostream& erros) {
    if (passos.tomar_instancia && !passos.tomar_instancia()) return 0;
    if (auto falha = passos.construir ? passos.construir() : std::nullopt) {
        erros << mensagem_fatal(*falha) << '\n' << std::flush;
        return 1;
    }
    return passos.correr ? passos.correr() : 0;
}

}  // namespace ravoqt
