// What the window shell answers to its web view: the page's files and the command channel,
// decided without an engine (the Windows shell hands every intercepted request to these).
#include "servidor_web.hpp"

#include <gtest/gtest.h>

#include <map>

#include "canal_comandos.hpp"
#include "definicoes.hpp"
#include "duplos/janela.hpp"
#include "estado.hpp"

namespace ravoqt {
namespace {

const OrigensWeb& origens = origens_webview2;

std::optional<FicheiroPagina> pagina_teste(std::string_view caminho) {
    static const std::map<std::string, FicheiroPagina, std::less<>> ficheiros{
        {"/index.html", {"text/html; charset=utf-8", "<!doctype html><title>t</title>"}},
        {"/assets/app.js", {"text/javascript; charset=utf-8", "export{}"}},
        {"/assets/app.css", {"text/css; charset=utf-8", "body{}"}},
    };
    if (caminho == "/") caminho = "/index.html";
    const auto it = ficheiros.find(caminho);
    if (it == ficheiros.end()) return std::nullopt;
    return it->second;
}

TEST(ServidorWeb, ServesEachFileWithItsTypeAndThePolicyOnlyOnTheEntryDocument) {
    struct Caso {
        std::string_view endereco;
        std::string_view tipo;
        bool politica;
    };
    for (const Caso& c : {
             Caso{"http://ravoqt.localhost/", "text/html; charset=utf-8", true},
             Caso{"http://ravoqt.localhost", "text/html; charset=utf-8", true},
             Caso{"http://ravoqt.localhost/index.html?x=1#y", "text/html; charset=utf-8", true},
             Caso{"HTTP://RAVOQT.LOCALHOST/assets/app.js", "text/javascript; charset=utf-8", false},
             Caso{"http://ravoqt.localhost/assets/app.css", "text/css; charset=utf-8", false},
         }) {
        SCOPED_TRACE(c.endereco);
        const RespostaWeb r = servir_pagina("GET", c.endereco, origens, pagina_teste);
        EXPECT_EQ(r.estado, 200);
        ASSERT_FALSE(r.cabecalhos.empty());
        EXPECT_EQ(r.cabecalhos.front().first, "Content-Type");
        EXPECT_EQ(r.cabecalho("content-type"), std::string(c.tipo));
        EXPECT_EQ(r.cabecalho("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(r.cabecalho("Content-Security-Policy").has_value(), c.politica);
        if (c.politica) {
            EXPECT_EQ(*r.cabecalho("Content-Security-Policy"),
                      "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
                      "data:; connect-src ipc: http://ipc.localhost");
        }
        EXPECT_FALSE(r.corpo.empty());
    }
}

TEST(ServidorWeb, RefusesWhatIsNotOneOfThePagesFiles) {
    struct Caso {
        std::string_view metodo;
        std::string_view endereco;
        int estado;
    };
    for (const Caso& c : {
             Caso{"GET", "http://ravoqt.localhost/nada.js", 404},
             Caso{"GET", "http://ravoqt.localhost/assets/app.JS", 404},  // paths keep their case
             Caso{"GET", "http://ravoqt.localhost.evil/index.html", 404},
             Caso{"GET", "http://outro.localhost/index.html", 404},
             Caso{"POST", "http://ravoqt.localhost/index.html", 405},
         }) {
        SCOPED_TRACE(c.endereco);
        const RespostaWeb r = servir_pagina(c.metodo, c.endereco, origens, pagina_teste);
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_EQ(r.cabecalho("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_FALSE(r.cabecalho("Content-Security-Policy"));
    }
    EXPECT_TRUE(
        servir_pagina("HEAD", "http://ravoqt.localhost/", origens, pagina_teste).corpo.empty());
}

TEST(ServidorWeb, ChannelAnswersAtOnceWhatNoCommandMayRun) {
    struct Caso {
        PedidoIpc pedido;
        int estado;
        std::string_view corpo;
    };
    const std::size_t limite = maximo_corpo_ipc;
    for (const Caso& c : {
             Caso{{"GET", "http://ipc.localhost/listar"}, 405, "invalid request"},
             Caso{{"PUT", "http://ipc.localhost/listar"}, 405, "invalid request"},
             Caso{{"POST", "http://ravoqt.localhost/listar"}, 405, "invalid request"},
             Caso{{"POST", "http://ipc.localhost/sair"}, 403, "command not allowed: sair"},
             Caso{{"POST", "http://ipc.localhost/shell/processo/sair"},
                  403,
                  "command not allowed: shell/processo/sair"},
             Caso{{"POST", "http://ipc.localhost/shell/janela/mostrar"},
                  403,
                  "command not allowed: shell/janela/mostrar"},
             Caso{{"POST", "http://ipc.localhost/listar", limite + 1},
                  413,
                  "arguments too large for command listar"},
             Caso{{"POST", "http://ipc.localhost/listar", 0, false}, 403, "origin not allowed"},
             Caso{{"OPTIONS", "http://ipc.localhost/listar"}, 204, ""},
         }) {
        SCOPED_TRACE(std::string(c.pedido.metodo) + " " + std::string(c.pedido.endereco));
        const auto decisao = avaliar_ipc(c.pedido, origens);
        ASSERT_TRUE(std::holds_alternative<RespostaWeb>(decisao));
        const auto& r = std::get<RespostaWeb>(decisao);
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_EQ(r.corpo, c.corpo);
        EXPECT_EQ(r.cabecalho("Access-Control-Allow-Origin"), "http://ravoqt.localhost");
    }
}

TEST(ServidorWeb, ChannelRunsEveryGrantedNameUpToTheSizeLimit) {
    for (std::string_view nome : comandos_aplicacao) {
        const auto decisao = avaliar_ipc(
            {"POST", "http://ipc.localhost/" + std::string(nome) + "?t=1", 10}, origens);
        ASSERT_TRUE(std::holds_alternative<std::string>(decisao)) << nome;
        EXPECT_EQ(std::get<std::string>(decisao), nome);
    }
    for (std::string_view nome : operacoes_shell_pagina) {
        const auto decisao = avaliar_ipc(
            {"POST", "http://ipc.localhost/" + std::string(nome), maximo_corpo_ipc}, origens);
        ASSERT_TRUE(std::holds_alternative<std::string>(decisao)) << nome;
        EXPECT_EQ(std::get<std::string>(decisao), nome);
    }
}

TEST(ServidorWeb, CommandOutcomesBecomeStatusesAndBodies) {
    Estado estado;
    duplos::ShellMemoria shell;
    estado.atalho.por("Win+Z");
    struct Caso {
        std::string_view comando;
        std::string_view argumentos;
        int estado;
        std::string_view tipo;
        std::string_view corpo_comeca;
    };
    for (const Caso& c : {
             Caso{"atalho_ativo", "{}", 200, "application/json", "\"Win+Z\""},
             Caso{"entrada_inicial", "", 200, "application/json", "null"},
             // Argument errors are the shell's own: 400, no handler run.
             Caso{"listar", "{}", 400, "text/plain; charset=utf-8", "invalid args `caminhos`"},
             Caso{"listar", "{\"caminhos\":3,\"subpastas\":false}", 400,
                  "text/plain; charset=utf-8", "invalid args `caminhos`"},
             Caso{"ler_ficheiro", "[", 400, "text/plain; charset=utf-8", "invalid args"},
             Caso{"ler_ficheiro", "{\"caminho\":\"/nao/existe/x.csv\"}", 400,
                  "text/plain; charset=utf-8", "/nao/existe/x.csv: "},
         }) {
        SCOPED_TRACE(std::string(c.comando) + " " + std::string(c.argumentos));
        const RespostaWeb r =
            resposta_ipc(despachar(estado, shell, c.comando, c.argumentos), origens);
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_EQ(r.cabecalho("Content-Type"), std::string(c.tipo));
        EXPECT_TRUE(r.corpo.starts_with(c.corpo_comeca)) << r.corpo;
        EXPECT_EQ(r.cabecalho("Access-Control-Allow-Origin"), "http://ravoqt.localhost");
    }
    const std::vector<unsigned char> bytes{0, 0xFF, 'a'};
    const RespostaWeb binaria = resposta_ipc(RespostaBytes{bytes}, origens);
    EXPECT_EQ(binaria.estado, 200);
    EXPECT_EQ(binaria.cabecalho("Content-Type"), "application/octet-stream");
    EXPECT_EQ(binaria.corpo, std::string("\0\xFF"
                                         "a",
                                         3));
}

}  // namespace
}  // namespace ravoqt
