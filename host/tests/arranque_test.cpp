/*
 * Tests how the program starts, how a running instance handles a later start's arguments, and how
 * paths are gathered into one delivery. A scenario wires the application to in-memory doubles and
 * a virtual clock, while the work itself runs on real threads. Tests therefore follow one order:
 * trigger the action, wait until its thread is asleep, advance the clock, wait for the thread to
 * finish, then read what the window double recorded. Temporary folders supply real files and
 * paths.
 */
#include "arranque.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "atalho.hpp"
#include "canal_comandos.hpp"
#include "captura.hpp"
#include "duplos/janela.hpp"
#include "duplos/relogio.hpp"
#include "duplos/servicos.hpp"
#include "listagem.hpp"
#include "pasta_temporaria.hpp"
#include "plataforma/windows/textos_bandeja.hpp"

namespace ravoqt {
namespace {

using std::chrono::milliseconds;
using Args = std::vector<std::string>;

// A running instance over the doubles, with virtual time and joinable threads. Its log folder
// is a temporary one, since --instalar creates it.
struct Cenario {
    Cenario() = default;
    // Not copyable or movable: `app` is wired to sibling members and its log callback captures
    // `this`, so a copy would still point at the old object.
    Cenario(const Cenario&) = delete;
    Cenario& operator=(const Cenario&) = delete;
    Cenario(Cenario&&) = delete;
    Cenario& operator=(Cenario&&) = delete;
    ~Cenario() {
        // A Win+Z watcher ends once Win+Z is free; it is asleep until the clock lets go.
        atalhos.largar_por_outro(acorde_win_z);
        // The clock is let go before the wait, or sleeping threads would not finish. The wait
        // covers the threads launched so far, so that they end before the members they use are
        // destroyed.
        relogio.soltar();
        fios.esperar_concluidos(fios.lancados());
    }

    // Let virtual time run to `ms` and wait until the batches due by then have finished.
    void ate(milliseconds ms, std::size_t concluidos) {
        // `ms` is a point on the virtual clock, not a duration: at 200 ms, a call with 549
        // advances 349. `concluidos` counts finished threads since the scenario began, not since
        // the last call.
        relogio.avancar(ms - relogio.ms());
        fios.esperar_concluidos(concluidos);
    }
    std::vector<std::string> entregas() { return shell.payloads("ravoqt:entrada"); }
    // What happened to the window and the application, events left out.
    std::vector<std::string> janela() {
        std::vector<std::string> r;
        for (auto& nota : shell.notas()) {
            if (!nota.starts_with("evento ")) r.push_back(std::move(nota));
        }
        return r;
    }

    // Declaration order matters from here on: the variable's initializer needs the folder's path,
    // the window double takes the clock's address, and `app` comes last because it is built from
    // the members above it.
    teste::PastaTemporaria pasta_estado;
    teste::VariavelAmbiente estado_xdg{"XDG_STATE_HOME", pasta_estado.caminho().c_str()};
    duplos::FiosContados fios;
    duplos::RelogioVirtual relogio;
    duplos::ShellMemoria shell{&relogio};
    duplos::AtalhosFalsos atalhos;
    duplos::BandejaFalsa bandeja;
    duplos::ClipboardFalso clipboard;
    duplos::TecladoFalso teclado;
    duplos::IntegracaoFalsa integracao;
    Estado estado;
    std::vector<std::string> log;
    Aplicacao app{
        .estado = estado,
        .shell = shell,
        .atalhos = atalhos,
        .bandeja = bandeja,
        .clipboard = clipboard,
        .teclado = teclado,
        .integracao = integracao,
        .relogio = relogio,
        .lancar_fio = fios.lancador(),
        .registar_log = [this](std::string_view m) { log.emplace_back(m); },
        .nossa_janela = [] { return std::nullopt; },
        .item_de_caminho = [](const std::string& c) { return item_de_caminho(c); },
        .textos = textos_bandeja_windows_pt,
    };
};

TEST(ECaminho, SwitchesAreWhatStartsWithTwoHyphens) {
    // The last entry begins with an em dash rather than two hyphens, so it counts as a path, as
    // does the empty text.
    for (const char* caminho : {"/tmp", "-", "-x", "", "C:\\a", "—fundo"}) {
        EXPECT_TRUE(e_caminho(caminho)) << caminho;
    }
    for (const char* chave : {"--", "--fundo", "--FUNDO", "--qualquer"}) {
        EXPECT_FALSE(e_caminho(chave)) << chave;
    }
}

TEST(Preparar, ActsOnTheFirstCommandLine) {
    teste::PastaTemporaria t;
    const auto pasta = t.pasta("p");
    // Each row gives the arguments, then the expected integration calls, window actions and
    // launched threads. "--Fundo" shows that switches are case-sensitive: it neither hides the
    // window nor counts as a path. Installing and removing together run in that order whatever the
    // order of the arguments.
    const struct {
        Args argumentos;
        std::vector<std::string> chamadas;
        std::vector<std::string> janela;
        std::size_t lotes;
    } casos[] = {
        {{}, {}, {"mostrar"}, 0},
        {{"--fundo"}, {}, {}, 0},
        {{"--Fundo"}, {}, {"mostrar"}, 0},
        {{"--instalar"}, {"instalar"}, {}, 0},
        {{"--remover", "--instalar"}, {"instalar", "remover"}, {"sair 0"}, 0},
        {{"--remover", pasta}, {"remover"}, {"sair 0"}, 0},
        {{"--sair", pasta}, {}, {"sair 0"}, 0},
        {{pasta}, {}, {}, 1},
        {{"--fundo", pasta}, {}, {}, 1},
        {{"--instalar", pasta}, {"instalar"}, {}, 1},
        // A first start asked to capture has nothing in front to capture from: it starts in
        // the background.
        {{"--capturar"}, {}, {}, 0},
    };
    for (const auto& caso : casos) {
        // A fresh scenario for each row keeps the counts at zero. Win+Z is free in it, so no
        // watcher thread is launched and the thread count equals the number of batches.
        Cenario c;
        EXPECT_EQ(preparar(c.app, caso.argumentos), std::nullopt);
        const auto contexto = testing::PrintToString(caso.argumentos);
        // The shortcut first, then the tray with its label.
        EXPECT_EQ(c.shell.payloads("ravoqt:atalho"), std::vector<std::string>{R"("Win+Z")"});
        ASSERT_TRUE(c.bandeja.icone.has_value()) << contexto;
        EXPECT_EQ(c.bandeja.icone->dica, "ravoQT — Win+Z") << contexto;
        EXPECT_EQ(c.integracao.chamadas, caso.chamadas) << contexto;
        EXPECT_EQ(c.janela(), caso.janela) << contexto;
        EXPECT_EQ(c.fios.lancados(), caso.lotes) << contexto;
    }
}

TEST(Preparar, TrayFailureFailsTheStart) {
    Cenario c;
    c.bandeja.falha_ao_criar = "no notification area";
    EXPECT_EQ(preparar(c.app, {}), "no notification area");
    // An empty argument list would normally show the window, so an empty record means the failed
    // start did not get that far.
    EXPECT_TRUE(c.janela().empty());
}

TEST(Preparar, WatchesForWinZOnlyWithoutIt) {
    for (const bool win_z_livre : {true, false}) {
        Cenario c;
        // Win+Z has to be taken before the start, since that is when the choice to launch a
        // watcher is made.
        if (!win_z_livre) c.atalhos.tomar_por_outro(acorde_win_z);
        ASSERT_EQ(preparar(c.app, {"--fundo"}), std::nullopt);
        EXPECT_EQ(c.fios.lancados(), win_z_livre ? 0U : 1U) << win_z_livre;
        if (!win_z_livre) {
            // The watcher sleeps its 30 seconds, then takes Win+Z once it is free.
            c.relogio.esperar_dormentes(1);
            // Freed only once the watcher is asleep, so the shortcut is gained by the attempt that
            // follows the pause and not by an earlier one.
            c.atalhos.largar_por_outro(acorde_win_z);
            c.relogio.avancar(pausa_vigia_win_z);
            c.fios.esperar_concluidos(1);
            EXPECT_EQ(c.estado.atalho.ler(), "Win+Z");
            EXPECT_EQ(c.bandeja.entradas["winz"].texto, "Atalho: Win+Z");
        }
    }
}

TEST(Preparar, ClosingTheWindowHidesIt) {
    Cenario c;
    ASSERT_EQ(preparar(c.app, {"--fundo"}), std::nullopt);
    EXPECT_TRUE(c.shell.pedir_fecho());
    // The exact list also rules out a "sair": closing the window hides it and does not end the
    // application.
    EXPECT_EQ(c.janela(), std::vector<std::string>{"esconder"});
}

TEST(Preparar, InstallingCreatesTheLogFolderAndAFailureIsLogged) {
    Cenario c;
    // The start still returns no error below: a failed installation goes to the log and does not
    // stop the program. The folder is looked for under the temporary XDG_STATE_HOME.
    c.integracao.erro_instalar = "Permission denied (os error 13)";
    EXPECT_EQ(preparar(c.app, {"--instalar"}), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(c.pasta_estado.caminho("ravoQT")));
    EXPECT_EQ(c.log, std::vector<std::string>{"instalar: Permission denied (os error 13)"});
    EXPECT_TRUE(c.janela().empty());
}

TEST(SegundaInstancia, RemoverWinsOverInstalarWhichWinsOverFundo) {
    // Here the list begins with the program name, unlike the one given to `preparar`. Other
    // differences from a first start: "--remover" suppresses "--instalar" instead of following it,
    // and "--fundo" with a path launches no batch. "--sair" also beats "--instalar", but together
    // with "--remover" the removal still happens.
    const struct {
        Args argumentos;
        std::vector<std::string> chamadas;
        std::vector<std::string> janela;
        std::size_t lotes;
    } casos[] = {
        {{"ravoqt", "--instalar", "--remover"}, {"remover"}, {"sair 0"}, 0},
        {{"ravoqt", "--sair", "--remover"}, {"remover"}, {"sair 0"}, 0},
        {{"ravoqt", "--instalar", "--sair", "/tmp"}, {}, {"sair 0"}, 0},
        {{"ravoqt", "--fundo", "--instalar"}, {"instalar"}, {}, 0},
        {{"ravoqt", "--fundo", "/tmp"}, {}, {}, 0},
        {{"ravoqt"}, {}, {}, 1},
        {{"ravoqt", "/tmp"}, {}, {}, 1},
        {{"ravoqt", "--remover", "--capturar"}, {"remover"}, {"sair 0"}, 0},
        {{"ravoqt", "--capturar", "/tmp"}, {}, {}, 1},  // a capture, not a batch
    };
    for (const auto& caso : casos) {
        // Some rows leave a thread asleep; the destructor releases the clock and waits for it
        // before the next row begins.
        Cenario c;
        segunda_instancia(c.app, caso.argumentos, "/");
        EXPECT_EQ(c.integracao.chamadas, caso.chamadas) << testing::PrintToString(caso.argumentos);
        EXPECT_EQ(c.janela(), caso.janela) << testing::PrintToString(caso.argumentos);
        EXPECT_EQ(c.fios.lancados(), caso.lotes) << testing::PrintToString(caso.argumentos);
    }
}

TEST(SegundaInstancia, CapturarCapturesAsAPressOfTheShortcutWould) {
    Cenario c;
    c.clipboard.muda_na_leitura = 2;
    c.clipboard.respostas = {ConteudoClipboard{{}, std::nullopt, "a\tb"}};
    segunda_instancia(c.app, {"ravoqt", "--capturar"}, "/");
    // Letting the clock go lets the capture run through its waits without the test having to know
    // their lengths.
    c.relogio.soltar();
    c.fios.esperar_concluidos(1);
    ASSERT_EQ(c.teclado.lotes.size(), 1U);
    // Compares the number of key events, not the keys themselves.
    EXPECT_EQ(c.teclado.lotes[0].size(), teclas_copiar.size());
    // Inside the raw string, \t is the two-character JSON escape for the real tab in the clipboard
    // reply above.
    EXPECT_EQ(c.entregas(),
              std::vector<std::string>{
                  R"({"tipo":"clipboard","html":null,"texto":"a\tb","ficheiros":null})"});
    EXPECT_TRUE(c.estado.caminhos_pendentes.tirar().caminhos.empty());
}

TEST(SegundaInstancia, RelativePathsAreFoundInTheLaterStartsFolder) {
    teste::PastaTemporaria t;
    const auto csv = t.ficheiro("dados.csv", "a,b");
    Cenario c;
    // Both spellings resolve against the folder passed here to the same file. They collapse into
    // one path, which is why a single table opens and not a listing of two.
    segunda_instancia(c.app, {"ravoqt", "dados.csv", "./dados.csv"}, t.caminho());
    c.relogio.esperar_dormentes(1);
    c.ate(espera_do_lote, 1);
    EXPECT_EQ(c.entregas(), std::vector<std::string>{R"({"tipo":"ficheiro","caminho":")" + csv +
                                                     R"(","nome":"dados.csv"})"});
}

TEST(LoteDeCaminhos, ArrivalsCloseTogetherGiveOneDeliveryAfterTheLast) {
    teste::PastaTemporaria t;
    const Args pastas{t.pasta("a"), t.pasta("b"), t.pasta("c")};
    t.ficheiro("b/dentro.txt");
    Cenario c;
    // Arrivals fall at 0, 100 and 200 ms. The expected delivery at 550 ms is the last arrival plus
    // a wait of 350, so the three threads wake at 350, 450 and 550 ms.
    for (std::size_t i = 0; i < pastas.size(); ++i) {
        c.relogio.avancar(milliseconds(i == 0 ? 0 : 100));
        segunda_instancia(c.app, {"ravoqt", pastas[i]}, "/");
        // The new thread must be asleep before the clock moves again; otherwise its wait could be
        // counted from a later time and the exact limits below would not hold.
        c.relogio.esperar_dormentes(i + 1);
    }
    c.ate(milliseconds(549), 2);  // the first two woke to a later generation and did nothing
    EXPECT_TRUE(c.shell.notas().empty());
    c.ate(milliseconds(550), 3);

    const auto notas = c.shell.notas_com_tempo();
    // Stops the test here on a wrong count, because the lines below index into the list.
    ASSERT_EQ(notas.size(), 4U);
    for (const auto& nota : notas) EXPECT_EQ(nota.quando, milliseconds(550));
    EXPECT_EQ(notas[1].texto, "restaurar");
    const auto entrada = nlohmann::json::parse(c.entregas().at(0));
    EXPECT_EQ(entrada["tipo"], "ficheiros");
    EXPECT_EQ(entrada["pastas"], nlohmann::json(pastas));
    EXPECT_EQ(entrada["subpastas"], false);
    // The one item is the file inside "b"; the other two folders are empty but still appear in
    // `pastas`, in order of arrival.
    ASSERT_EQ(entrada["itens"].size(), 1U);
    EXPECT_EQ(entrada["itens"][0]["nome"], "dentro.txt");
    EXPECT_TRUE(c.estado.caminhos_pendentes.ler().caminhos.empty());
}

// One batch of `argumentos` as the first start hands them over; the delivered entries' JSON.
std::vector<std::string> lote(const Args& argumentos, std::vector<std::string>* janela = nullptr) {
    Cenario c;
    juntar_caminhos(c.app, argumentos);
    c.relogio.esperar_dormentes(1);
    c.ate(espera_do_lote, 1);
    if (janela != nullptr) *janela = c.shell.notas();
    return c.entregas();
}

TEST(LoteDeCaminhos, OneDataFileOpensAsATableAnythingElseAsAListing) {
    teste::PastaTemporaria t;
    const auto csv = t.ficheiro("Dados.CSV", "a,b");
    const auto md = t.ficheiro("notas.md");
    const auto pasta_csv = t.pasta("falsa.csv");
    // Switches around the path are skipped, wherever they stand, and the upper-case extension
    // still counts as a data file.
    EXPECT_EQ(lote({"--fundo", csv, "--instalar"}),
              std::vector<std::string>{R"({"tipo":"ficheiro","caminho":")" + csv +
                                       R"(","nome":"Dados.CSV"})"});
    // Three ways to miss the table: another extension, a folder whose name ends in .csv, and a
    // data file accompanied by a second path.
    for (const Args& argumentos : {Args{md}, Args{pasta_csv}, Args{csv, md}}) {
        const auto entregas = lote(argumentos);
        ASSERT_EQ(entregas.size(), 1U);
        EXPECT_TRUE(entregas[0].starts_with(R"({"tipo":"ficheiros",)")) << entregas[0];
    }
}

TEST(LoteDeCaminhos, DuplicatesByLetterCaseAndVanishedPathsAreDropped) {
    teste::PastaTemporaria t;
    const auto pasta = t.pasta("Pasta");
    t.pasta("PASTA");  // a different folder on Linux, but the same text in lower case
    t.ficheiro("Pasta/x.txt");
    // Four arguments leave one folder: the second matches the first in lower case, the third
    // repeats it, and the last does not exist. The spelling that came first is the one delivered.
    const auto entregas = lote({pasta, t.caminho("PASTA"), pasta, t.caminho("sumiu")});
    ASSERT_EQ(entregas.size(), 1U);
    const auto entrada = nlohmann::json::parse(entregas[0]);
    EXPECT_EQ(entrada["pastas"], nlohmann::json({pasta}));
    EXPECT_EQ(entrada["itens"].size(), 1U);

    // Names that are not UTF-8 differ by their bytes, though both would lower-case to U+FFFD.
    const auto a = t.pasta("n\xFF");
    const auto b = t.pasta("n\xFE");
    const auto outras = lote({a, b});
    ASSERT_EQ(outras.size(), 1U);
    EXPECT_EQ(nlohmann::json::parse(outras[0])["pastas"].size(), 2U) << outras[0];
}

TEST(LoteDeCaminhos, OneFileSpelledManyWaysOpensOnce) {
    teste::PastaTemporaria t;
    t.pasta("a");
    const auto csv = t.ficheiro("a/dados.csv", "a,b");
    t.ligacao(csv, "ligacao.csv");
    // The dot segment, the double slash and the link all lead to the same file. Were they counted
    // separately, the result would be a listing instead of this table.
    const auto entregas = lote(
        {csv, t.caminho("a/./dados.csv"), t.caminho("a//dados.csv"), t.caminho("ligacao.csv")});
    EXPECT_EQ(entregas, std::vector<std::string>{R"({"tipo":"ficheiro","caminho":")" + csv +
                                                 R"(","nome":"dados.csv"})"});
}

TEST(LoteDeCaminhos, PathsBeyondWhatAListingShowsAreDroppedAndTheListingSaysCut) {
    teste::PastaTemporaria t;
    const auto csv = t.ficheiro("dados.csv", "a,b");
    Args argumentos;
    // These paths do not exist, yet they use up the whole limit. The real file comes one past it
    // and is dropped, so the result is an empty listing marked as cut, not a table for the only
    // file that exists.
    for (std::size_t i = 0; i < limite_da_listagem; ++i) {
        argumentos.push_back(t.caminho("nada-" + std::to_string(i)));
    }
    argumentos.push_back(csv);
    const auto entregas = lote(argumentos);
    ASSERT_EQ(entregas.size(), 1U);
    const auto entrada = nlohmann::json::parse(entregas[0]);
    EXPECT_EQ(entrada["tipo"], "ficheiros");
    EXPECT_EQ(entrada["cortado"], true);
    EXPECT_TRUE(entrada["itens"].empty());
}

TEST(LoteDeCaminhos, ANameThatIsNotUtf8IsOpenedBackByTheTextThePageHas) {
    teste::PastaTemporaria t;
    const auto csv = t.ficheiro("caf\xE9.csv", "a,b");
    const auto pasta = t.pasta("pasta\xFF");
    t.ficheiro("pasta\xFF/dentro.txt");
    Cenario c;
    juntar_caminhos(c.app, {csv});
    c.relogio.esperar_dormentes(1);
    c.ate(espera_do_lote, 1);
    const auto entrada = nlohmann::json::parse(c.entregas().at(0));
    const std::string texto = entrada["caminho"];
    // The single byte E9 is not valid UTF-8, so the page receives U+FFFD (EF BF BD) in its place,
    // and that text is not the name on disk.
    EXPECT_EQ(texto, t.caminho("caf\xEF\xBF\xBD.csv"));
    EXPECT_EQ(entrada["nome"], "caf\xEF\xBF\xBD.csv");
    // Reading by the replaced text still has to reach the real file, which works only with the
    // same `estado` that made the delivery.
    const auto lido =
        despachar(c.estado, c.shell, "ler_ficheiro", nlohmann::json{{"caminho", texto}}.dump());
    // The message is evaluated only on failure, when the variant should hold a `Rejeicao`;
    // `std::get` would throw on another alternative.
    ASSERT_TRUE(std::holds_alternative<RespostaBytes>(lido)) << std::get<Rejeicao>(lido).texto;
    const auto& bytes = std::get<RespostaBytes>(lido).bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a,b");

    // A folder: listed again, with its subfolders, by the text the page has.
    juntar_caminhos(c.app, {pasta, t.caminho("outra")});
    c.relogio.esperar_dormentes(1);
    // The clock already stands at one wait from the first batch, so the second ends at twice that,
    // and the finished count goes from 1 to 2.
    c.ate(espera_do_lote * 2, 2);
    const auto listagem = nlohmann::json::parse(c.entregas().at(1));
    // Passes the folder texts back exactly as delivered, replacement character included, as the
    // page would.
    const auto relistado =
        despachar(c.estado, c.shell, "listar",
                  nlohmann::json{{"caminhos", listagem["pastas"]}, {"subpastas", true}}.dump());
    ASSERT_TRUE(std::holds_alternative<RespostaJson>(relistado));
    const auto itens = nlohmann::json::parse(std::get<RespostaJson>(relistado).texto)["itens"];
    ASSERT_EQ(itens.size(), 1U);
    EXPECT_EQ(itens[0]["nome"], "dentro.txt");
}

TEST(LoteDeCaminhos, NothingLeftOnlyShowsAndFocusesTheWindow) {
    teste::PastaTemporaria t;
    for (const Args& argumentos : {Args{}, Args{"--fundo", t.caminho("sumiu")}}) {
        std::vector<std::string> janela;
        EXPECT_TRUE(lote(argumentos, &janela).empty());
        // The record is unfiltered, so this equality also shows that no event was sent.
        EXPECT_EQ(janela, (std::vector<std::string>{"mostrar", "focar"}));
    }
}

TEST(Arrancar, LaterStartEndsAtOnceAndAFailedBuildIsFatal) {
    std::ostringstream erros;
    bool construido = false;
    // The runner's 9 is just a recognisable value: getting 0 shows that its result was not used,
    // and the flag shows that nothing was built.
    EXPECT_EQ(arrancar({.tomar_instancia = [] { return false; },
                        .construir =
                            [&] {
                                construido = true;
                                return std::optional<std::string>();
                            },
                        .correr = [] { return 9; }},
                       erros),
              0);
    EXPECT_FALSE(construido);

    EXPECT_EQ(arrancar({.tomar_instancia = [] { return true; },
                        .construir = [] { return std::optional<std::string>("sem ecrã"); },
                        .correr = [] { return 9; }},
                       erros),
              1);
    // The stream is shared with the first call, so the exact match also shows that the later start
    // wrote no message.
    EXPECT_EQ(erros.str(), "ravoQT não arrancou: sem ecrã\n");

    // With the instance taken and the build free of errors, the exit code is whatever the runner
    // returns.
    EXPECT_EQ(arrancar({.tomar_instancia = [] { return true; },
                        .construir = [] { return std::optional<std::string>(); },
                        .correr = [] { return 9; }},
                       erros),
              9);
}

}  // namespace
}  // namespace ravoqt
