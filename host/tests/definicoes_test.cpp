/*
 * Checks the fixed settings that bound what the page may do and where updates come from. The
 * permission list is tested by name, then each application command on it is sent through
 * despachar, so the list and the dispatch cannot drift apart unnoticed.
 */
#include "definicoes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "assinatura_minisign.hpp"
#include "canal_comandos.hpp"
#include "duplos/janela.hpp"

namespace ravoqt {
namespace {

TEST(Definicoes, PageReachesOnlyTheCommandsAndItsShellOperations) {
    for (const char* nome : {"entrada_inicial", "listar", "ler_ficheiro", "esconder",
                             "atalho_ativo", "shell/atualizador/verificar",
                             "shell/atualizador/descarregar_e_instalar", "shell/processo/reiniciar",
                             "shell/area_transferencia/escrever", "shell/transferencias/guardar"}) {
        EXPECT_TRUE(pagina_pode_invocar(nome)) << nome;
    }
    // Names must match exactly: a capital letter, a trailing space or an extra path segment is
    // enough to be refused.
    for (const char* nome :
         {"", "shell/processo/sair", "shell/janela/mostrar", "shell/atalho/registar",
          "shell/atualizador/descarregar", "Listar", "listar ", "shell/atualizador/verificar/x",
          "shell/area_transferencia/ler"}) {
        EXPECT_FALSE(pagina_pode_invocar(nome)) << nome;
    }
}

TEST(Definicoes, TheGrantedCommandsAreTheOnesTheBridgeDispatches) {
    Estado estado;
    duplos::ShellMemoria shell;
    // Well-formed arguments for each: none of them may be unknown to the dispatch.
    const std::map<std::string_view, std::string> argumentos{
        {"listar", R"({"caminhos":[],"subpastas":false})"},
        {"ler_ficheiro", R"({"caminho":"/não/existe"})"}};
    for (const auto nome : comandos_aplicacao) {
        const auto a = argumentos.find(nome);
        const auto resposta =
            despachar(estado, shell, nome, a == argumentos.end() ? "{}" : a->second);
        // A Rejeicao is acceptable: reading the missing file fails, but the command was
        // recognised.
        EXPECT_FALSE(std::holds_alternative<ErroShell>(resposta)) << nome;
    }
    EXPECT_TRUE(std::holds_alternative<ErroShell>(despachar(estado, shell, "sair", "{}")));
}

TEST(Definicoes, UpdateSourceAndKeyComeFromTheBuild) {
    EXPECT_EQ(endereco_atualizacoes(),
              "https://" + std::string(anfitriao_atualizacoes()) + "/ravoqt/latest.json");
    EXPECT_FALSE(anfitriao_atualizacoes().empty());
    EXPECT_EQ(chave_atualizacoes().size(), 152U);
    // The length alone would not show a damaged key, so it must also parse.
    EXPECT_TRUE(ler_chave_publica(chave_atualizacoes()).has_value());
}

}  // namespace
}  // namespace ravoqt
