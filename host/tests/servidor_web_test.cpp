// What the window shell answers to its web view: the page's files and the command channel,
// decided without an engine (both shells hand every request of theirs to ServidorWeb).
#include "servidor_web.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <thread>

#include "canal_comandos.hpp"
#include "definicoes.hpp"
#include "duplos/janela.hpp"
#include "estado.hpp"

namespace ravoqt {
namespace {

constexpr OrigensWeb origens{"http://ravoqt.localhost", "http://ipc.localhost/"};

std::optional<FicheiroPagina> pagina_teste(std::string_view caminho) {
    // The transparent comparator lets find take a string_view without building a string. The
    // lookup is case-sensitive, which the app.JS case below relies on.
    static const std::map<std::string, FicheiroPagina, std::less<>> ficheiros{
        {"/index.html", {"text/html; charset=utf-8", "<!doctype html><title>t</title>"}},
        {"/assets/app.js", {"text/javascript; charset=utf-8", "export{}"}},
        {"/assets/app.css", {"text/css; charset=utf-8", "body{}"}},
    };
    if (caminho == "/") caminho = "/index.html";
    const auto it = ficheiros.find(caminho);
    // An empty result is what servir_pagina turns into a 404.
    if (it == ficheiros.end()) return std::nullopt;
    return it->second;
}

TEST(ServidorWeb, ServesEachFileWithItsTypeAndThePolicyOnlyOnTheEntryDocument) {
    struct Caso {
        std::string_view endereco;
        std::string_view tipo;
        bool politica;
    };
    // An address without a path means the entry document, the query and fragment are dropped
    // before the lookup, and scheme and host match in any case.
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
        // Asked for in lower case on purpose: header names are looked up without regard to case.
        EXPECT_EQ(r.cabecalho("content-type"), std::string(c.tipo));
        EXPECT_EQ(r.cabecalho("X-Content-Type-Options"), "nosniff");
        // The policy must be there for the HTML document and absent for scripts and styles.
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
    // The .evil host begins with the whole page origin, so a plain prefix comparison would let it
    // through; the host has to end where the origin does.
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
    // HEAD goes through the same path as GET but its answer has no body.
    EXPECT_TRUE(
        servir_pagina("HEAD", "http://ravoqt.localhost/", origens, pagina_teste).corpo.empty());
}

TEST(ServidorWeb, ChannelAnswersAtOnceWhatNoCommandMayRun) {
    struct Caso {
        PedidoIpc pedido;
        int estado;
        std::string_view corpo;
    };
    // One byte above this is refused with 413; the next test sends exactly this many and is let
    // through.
    const std::size_t limite = maximo_corpo_ipc;
    // The braces fill a PedidoIpc: method, address, body size, and whether the calling origin is
    // allowed. Fields left out keep defaults that pass, so a case spells them out only when they
    // are what it tests. A POST to the page's origin is no channel call and gets 405.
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
        // A RespostaWeb means the request is settled here; a string would be the name of a command
        // to run.
        ASSERT_TRUE(std::holds_alternative<RespostaWeb>(decisao));
        const auto& r = std::get<RespostaWeb>(decisao);
        EXPECT_EQ(r.estado, c.estado);
        EXPECT_EQ(r.corpo, c.corpo);
        // Refusals carry this header as well: the channel is another origin to the page, and
        // without it the browser would hide the status and text from the script.
        EXPECT_EQ(r.cabecalho("Access-Control-Allow-Origin"), "http://ravoqt.localhost");
    }
}

TEST(ServidorWeb, ChannelRunsEveryGrantedNameUpToTheSizeLimit) {
    for (std::string_view nome : comandos_aplicacao) {
        // The query is not part of the name: listar?t=1 must yield listar.
        const auto decisao = avaliar_ipc(
            {"POST", "http://ipc.localhost/" + std::string(nome) + "?t=1", 10}, origens);
        ASSERT_TRUE(std::holds_alternative<std::string>(decisao)) << nome;
        EXPECT_EQ(std::get<std::string>(decisao), nome);
    }
    // These names contain slashes, so everything after the origin has to be taken as the name, not
    // just the first segment.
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
    // This is the value that the atalho_ativo case expects back as a JSON string.
    estado.atalho.por("Win+Z");
    struct Caso {
        std::string_view comando;
        std::string_view argumentos;
        int estado;
        std::string_view tipo;
        std::string_view corpo_comeca;
    };
    // Empty arguments are fine for a command that takes none. For listar, both a missing caminhos
    // and one of the wrong type must be reported under that key. The missing file also gives 400,
    // but with the path in front of the error.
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
        // Only the start is compared, since the rest of a message may come from the system or the
        // JSON parser.
        EXPECT_TRUE(r.corpo.starts_with(c.corpo_comeca)) << r.corpo;
        EXPECT_EQ(r.cabecalho("Access-Control-Allow-Origin"), "http://ravoqt.localhost");
    }
    const std::vector<unsigned char> bytes{0, 0xFF, 'a'};
    const RespostaWeb binaria = resposta_ipc(RespostaBytes{bytes}, origens);
    EXPECT_EQ(binaria.estado, 200);
    EXPECT_EQ(binaria.cabecalho("Content-Type"), "application/octet-stream");
    // The length keeps the leading NUL. The literal is split because a hex escape takes every hex
    // digit after it, so "\xFFa" would be read as one oversized escape.
    EXPECT_EQ(binaria.corpo, std::string("\0\xFF"
                                         "a",
                                         3));
}

// A shell whose loop the test turns, and workers it runs when it says.
class ShellComFila final : public Shell {
  public:
    Janela* janela(std::string_view /*rotulo*/) override { return nullptr; }
    void emitir(std::string_view /*evento*/, std::string /*payload_json*/) override {}
    // Workers call this from their own threads, hence the lock; the task is only queued and runs
    // when the test calls rodar_ciclo.
    void no_ciclo(std::function<void()> tarefa) override {
        std::lock_guard trinco(mutex_);
        ciclo_.push_back(std::move(tarefa));
    }
    void sair(int /*codigo*/) override {}

    // Runs what is queued on the loop; yields how many tasks ran.
    int rodar_ciclo() {
        int n = 0;
        while (true) {
            // The task is moved out under the lock but run after it is released. A task may queue
            // another through no_ciclo, which would deadlock on a held std::mutex. Tasks added
            // that way run in this same call and are counted.
            std::function<void()> tarefa;
            {
                std::lock_guard trinco(mutex_);
                if (ciclo_.empty()) return n;
                tarefa = std::move(ciclo_.front());
                ciclo_.pop_front();
            }
            tarefa();
            ++n;
        }
    }
    LancarFio lancador() {
        // Nothing starts here: the work is stored so that the test decides when and on which
        // thread it runs. The lambda holds this, so the shell must outlive whoever keeps the
        // launcher.
        return [this](std::function<void()> tarefa) { obreiros.push_back(std::move(tarefa)); };
    }
    // No lock guards this vector: the tests touch it only from their main thread.
    std::vector<std::function<void()>> obreiros;

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> ciclo_;
};

// A complete server with its state and shell, plus a record of the answers given and of what the
// observer saw.
struct Banca {
    Estado estado;
    ShellComFila shell;
    // Must stay below estado and shell: members are built in declaration order, and this one takes
    // references to both and calls shell.lancador() at once.
    ServidorWeb servidor{estado, shell, origens, pagina_teste, shell.lancador()};
    std::vector<RespostaWeb> respostas;
    std::vector<std::string> vistos;

    Banca() {
        estado.atalho.por("Win+Z");
        // The observer gets the command name and the final answer, stored for example as "listar
        // 200".
        servidor.observar([this](std::string_view comando, const RespostaWeb& r) {
            vistos.push_back(std::string(comando) + " " + std::to_string(r.estado));
        });
    }
    // By default the request comes from the page's own document, which the channel accepts. Pass
    // another documento to test the origin check.
    void pedir(std::string metodo, std::string endereco, std::string corpo = "{}",
               std::string documento = "http://ravoqt.localhost/index.html") {
        servidor.atender(
            {std::move(metodo), std::move(endereco), std::move(corpo), std::move(documento)},
            [this](RespostaWeb r) { respostas.push_back(std::move(r)); });
    }
};

TEST(ServidorWeb, EveryRequestIsAnsweredOnceWithTheHeadersOfItsKind) {
    struct Caso {
        std::string metodo;
        std::string endereco;
        std::string documento;
        int estado;
        std::optional<std::string> cabecalho;  // "Name: value" the answer must carry
    };
    const std::string nossa = "http://ravoqt.localhost/index.html";
    // An empty method counts as GET. Page files are served without a calling document, but a
    // channel call needs one from the page's origin: an empty or foreign documento gives 403. The
    // reiniciar name is granted but no operation is registered for it, so it ends in 400 rather
    // than 403.
    for (const Caso& c : {
             Caso{"", "http://ravoqt.localhost/", "", 200,
                  "Content-Security-Policy: default-src 'self'; style-src 'self' "
                  "'unsafe-inline'; img-src 'self' data:; connect-src ipc: http://ipc.localhost"},
             Caso{"HEAD", "http://ravoqt.localhost/assets/app.js", "", 200, std::nullopt},
             Caso{"POST", "http://ravoqt.localhost/", nossa, 405, "Allow: GET, HEAD"},
             Caso{"GET", "http://ipc.localhost/atalho_ativo", nossa, 405, "Allow: POST"},
             // Scheme and host compare without case, as engines may hand them over either way.
             Caso{"POST", "HTTP://IPC.LOCALHOST/atalho_ativo", nossa, 200,
                  "Access-Control-Allow-Origin: http://ravoqt.localhost"},
             Caso{"POST", "http://ipc.localhost/atalho_ativo", "http://elsewhere.example/", 403,
                  std::nullopt},
             Caso{"POST", "http://ipc.localhost/atalho_ativo", "", 403, std::nullopt},
             Caso{"POST", "http://ipc.localhost/shell/processo/reiniciar", nossa, 400,
                  "Content-Type: text/plain; charset=utf-8"},
         }) {
        SCOPED_TRACE(c.metodo + " " + c.endereco);
        Banca b;
        b.pedir(c.metodo, c.endereco, "{}", c.documento);
        ASSERT_EQ(b.respostas.size(), 1U);  // at once: nothing of these waits for the loop
        EXPECT_EQ(b.respostas[0].estado, c.estado);
        if (c.cabecalho) {
            // Split at the first ": " only: "Allow: GET, HEAD" gives Allow and "GET, HEAD", while
            // the policy's value contains another ": " that must stay in it.
            const auto dois_pontos = c.cabecalho->find(": ");
            EXPECT_EQ(b.respostas[0].cabecalho(c.cabecalho->substr(0, dois_pontos)),
                      c.cabecalho->substr(dois_pontos + 2));
        }
        // Nothing may be left on the loop either, since a late task could answer a second time.
        EXPECT_EQ(b.shell.rodar_ciclo(), 0);
        EXPECT_TRUE(b.shell.obreiros.empty());
    }
}

TEST(ServidorWeb, ReadsAndListingsRunOnAWorkerAndAnswerOnTheLoop) {
    // The explicit std::string makes == compare text and + join it; with auto these would be plain
    // pointers.
    for (const std::string comando : {"ler_ficheiro", "listar"}) {
        SCOPED_TRACE(comando);
        Banca b;
        // An empty list of paths is a valid listing and gives 200; the file does not exist, so
        // reading it gives 400. Both outcomes have to travel the same route.
        const std::string argumentos = comando == "listar" ? R"({"caminhos":[],"subpastas":false})"
                                                           : R"({"caminho":"/nao/existe/x.csv"})";
        b.pedir("POST", "http://ipc.localhost/" + comando, argumentos);
        // Until the worker has run there is no answer, only one stored piece of work.
        EXPECT_TRUE(b.respostas.empty());
        ASSERT_EQ(b.shell.obreiros.size(), 1U);
        // The worker runs on a thread of its own; its answer waits for the loop.
        std::thread(b.shell.obreiros[0]).join();
        // The work is finished but the answer is still only queued, because respostas may be
        // touched only on the loop's thread.
        EXPECT_TRUE(b.respostas.empty());
        // Exactly one task: the delivery of the answer.
        EXPECT_EQ(b.shell.rodar_ciclo(), 1);
        ASSERT_EQ(b.respostas.size(), 1U);
        EXPECT_EQ(b.respostas[0].estado, comando == "listar" ? 200 : 400);
        // The observer is told once, with the same status that the page received.
        EXPECT_EQ(b.vistos,
                  std::vector<std::string>{comando + " " + std::to_string(b.respostas[0].estado)});
    }
    // Every other command answers on the loop, before atender returns.
    Banca b;
    b.pedir("POST", "http://ipc.localhost/atalho_ativo");
    ASSERT_EQ(b.respostas.size(), 1U);
    EXPECT_EQ(b.respostas[0].corpo, "\"Win+Z\"");
    EXPECT_TRUE(b.shell.obreiros.empty());
}

TEST(ServidorWeb, AnOperationAnswersOnceOnTheLoopFromAnyThread) {
    Banca b;
    // Keeps the responder after the operation has returned, as one that finishes later would.
    std::function<void(Resposta)> guardado;
    b.servidor.registar_operacao("shell/processo/reiniciar",
                                 [&](const std::string& argumentos, auto responder) {
                                     // The operation receives the request body untouched.
                                     EXPECT_EQ(argumentos, R"({"x":1})");
                                     guardado = std::move(responder);
                                 });
    b.pedir("POST", "http://ipc.localhost/shell/processo/reiniciar", R"({"x":1})");
    // The operation has run inside pedir, yet nothing is answered until its responder is called.
    ASSERT_TRUE(guardado);
    EXPECT_TRUE(b.respostas.empty());
    // Two answers from another thread: the first counts and the second is dropped. Joining before
    // the checks means that the vectors are not read while the thread is running.
    std::thread([&] {
        guardado(RespostaJson{"1"});
        guardado(Rejeicao{"second"});
    }).join();
    EXPECT_TRUE(b.respostas.empty());
    b.shell.rodar_ciclo();
    // Even with the loop drained there is one answer, the JSON "1", and no trace of the rejection.
    ASSERT_EQ(b.respostas.size(), 1U);
    EXPECT_EQ(b.respostas[0].estado, 200);
    EXPECT_EQ(b.respostas[0].corpo, "1");
    // On the loop itself, the answer is given at once.
    guardado(RespostaJson{"2"});
    Banca c;
    c.servidor.registar_operacao("shell/processo/reiniciar",
                                 [](const std::string&, auto responder) {
                                     // The rejection comes first, so it wins over the success that
                                     // follows; together with the thread case above, this shows
                                     // that order decides, not the kind of answer.
                                     responder(Rejeicao{"no"});
                                     responder(RespostaJson{"null"});
                                 });
    c.pedir("POST", "http://ipc.localhost/shell/processo/reiniciar");
    // rodar_ciclo is not called here: an answer given on the loop's own thread does not go through
    // the queue.
    ASSERT_EQ(c.respostas.size(), 1U);
    EXPECT_EQ(c.respostas[0].estado, 400);
    EXPECT_EQ(c.respostas[0].corpo, "no");
    // The dropped second answer must not reach the observer either.
    EXPECT_EQ(c.vistos, std::vector<std::string>{"shell/processo/reiniciar 400"});
}

}  // namespace
}  // namespace ravoqt
