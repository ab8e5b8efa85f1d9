#include "definicoes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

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
        EXPECT_FALSE(std::holds_alternative<ErroShell>(resposta)) << nome;
    }
    EXPECT_TRUE(std::holds_alternative<ErroShell>(despachar(estado, shell, "sair", "{}")));
}

TEST(Definicoes, UpdateSourceAndKeyComeFromTheBuild) {
    EXPECT_EQ(endereco_atualizacoes(),
              "https://" + std::string(anfitriao_atualizacoes()) + "/ravoqt/latest.json");
    EXPECT_FALSE(anfitriao_atualizacoes().empty());
    EXPECT_EQ(chave_atualizacoes().size(), 152U);
    EXPECT_TRUE(ler_chave_publica(chave_atualizacoes()).has_value());
}

TEST(Definicoes, PublicKeyIsTakenApart) {
    // "untrusted comment: minisign public key: 0807060504030201\n" then Base64 of
    // "Ed", the id 01..08 and 32 bytes 0x20..0x3F, then "\n".
    const std::string linha_chave = "RWQBAgMEBQYHCCAhIiMkJSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/";
    const std::string ficheiro =
        "untrusted comment: minisign public key: 0807060504030201\n" + linha_chave + "\n";
    // Base64 of the file, computed independently.
    const std::string chave =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDA4MDcwNjA1MDQwMzAyMDEKUldRQkFn"
        "TUVCUVlIQ0NBaElpTWtKU1luS0NrcUt5d3RMaTh3TVRJek5EVTJOemc1T2pzOFBUNC8K";
    ASSERT_EQ(descodificar_base64(chave), ficheiro);
    const auto lida = ler_chave_publica(chave);
    ASSERT_TRUE(lida.has_value());
    EXPECT_EQ(lida->id[0], 1);
    EXPECT_EQ(lida->id[7], 8);
    EXPECT_EQ(lida->ed25519[0], 0x20);
    EXPECT_EQ(lida->ed25519[31], 0x3F);

    EXPECT_FALSE(ler_chave_publica(""));
    EXPECT_FALSE(ler_chave_publica(linha_chave));  // the key line alone is not the file
    EXPECT_FALSE(ler_chave_publica(chave.substr(0, chave.size() - 4)));
}

TEST(Definicoes, Base64RejectsWhatIsNotBase64) {
    EXPECT_EQ(descodificar_base64("TWFu"), "Man");
    EXPECT_EQ(descodificar_base64("TWE="), "Ma");
    EXPECT_EQ(descodificar_base64("TQ=="), "M");
    EXPECT_EQ(descodificar_base64(""), "");
    for (const char* mau : {"TWF", "TW=u", "T===", "TQ==TWFu", "TWF\n", "TW-u"}) {
        EXPECT_FALSE(descodificar_base64(mau)) << mau;
    }
}

}  // namespace
}  // namespace ravoqt
