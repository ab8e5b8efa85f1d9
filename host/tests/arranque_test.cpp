#include "arranque.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "duplos_ponte.hpp"
#include "pasta_temporaria.hpp"

namespace ravoqt {
namespace {

using std::chrono::milliseconds;
using Args = std::vector<std::string>;

// A running instance with recording services, virtual time and joinable threads.
struct Cenario {
    Cenario() {
        contexto.servicos = ServicosArranque{
            .registar_atalho =
                [this] {
                    chamadas.emplace_back("registar_atalho");
                    return atalho;
                },
            .montar_bandeja =
                [this] {
                    chamadas.emplace_back("montar_bandeja");
                    return erro_bandeja;
                },
            .vigiar_win_z = [this] { vigias.fetch_add(1); },
            .instalar_integracao =
                [this] {
                    chamadas.emplace_back("instalar");
                    return erro_instalar;
                },
            .remover_integracao = [this] { chamadas.emplace_back("remover"); },
        };
    }
    Cenario(const Cenario&) = delete;
    Cenario& operator=(const Cenario&) = delete;
    Cenario(Cenario&&) = delete;
    Cenario& operator=(Cenario&&) = delete;
    ~Cenario() {
        relogio.soltar();
        fios.esperar_concluidos(fios.lancados());
    }

    // Let virtual time run to `ms` and wait until the batches due by then have finished.
    void ate(milliseconds ms, std::size_t concluidos) {
        relogio.avancar(ms - relogio.ms());
        fios.esperar_concluidos(concluidos);
    }
    std::vector<std::string> entregas() {
        std::vector<std::string> r;
        for (const auto& nota : shell.notas()) {
            if (nota.rfind("evento ravoqt:entrada ", 0) == 0) r.push_back(nota.substr(22));
        }
        return r;
    }

    teste::FiosContados fios;
    teste::RelogioVirtual relogio;
    teste::ShellMemoria shell{&relogio};
    Estado estado;
    std::vector<std::string> chamadas;
    std::atomic<int> vigias{0};
    std::string atalho = "Win+Z";
    std::optional<std::string> erro_bandeja;
    std::optional<std::string> erro_instalar;
    Contexto contexto{.estado = estado,
                      .shell = shell,
                      .servicos = {},
                      .relogio = relogio,
                      .lancar_fio = fios.lancador()};
};

TEST(ECaminho, SwitchesAreWhatStartsWithTwoHyphens) {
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
        {{pasta}, {}, {}, 1},
        {{"--fundo", pasta}, {}, {}, 1},
        {{"--instalar", pasta}, {"instalar"}, {}, 1},
    };
    for (const auto& caso : casos) {
        Cenario c;
        EXPECT_EQ(preparar(c.contexto, caso.argumentos), std::nullopt);
        auto esperadas = caso.chamadas;
        esperadas.insert(esperadas.begin(), {"registar_atalho", "montar_bandeja"});
        EXPECT_EQ(c.chamadas, esperadas) << testing::PrintToString(caso.argumentos);
        EXPECT_EQ(c.shell.notas(), caso.janela) << testing::PrintToString(caso.argumentos);
        EXPECT_EQ(c.fios.lancados(), caso.lotes) << testing::PrintToString(caso.argumentos);
    }
}

TEST(Preparar, TrayFailureFailsTheStart) {
    Cenario c;
    c.erro_bandeja = "sem área de notificação";
    EXPECT_EQ(preparar(c.contexto, {}), "sem área de notificação");
    EXPECT_TRUE(c.shell.notas().empty());
}

TEST(Preparar, WatchesForWinZOnlyWithoutIt) {
    for (const std::string atalho : {"Win+Z", "Ctrl+Shift+Alt+C"}) {
        Cenario c;
        c.atalho = atalho;
        ASSERT_EQ(preparar(c.contexto, {"--fundo"}), std::nullopt);
        c.fios.esperar_concluidos(c.fios.lancados());
        EXPECT_EQ(c.vigias.load(), atalho == "Win+Z" ? 0 : 1) << atalho;
    }
}

TEST(Preparar, ClosingTheWindowHidesIt) {
    Cenario c;
    ASSERT_EQ(preparar(c.contexto, {"--fundo"}), std::nullopt);
    EXPECT_TRUE(c.shell.pedir_fecho());
    EXPECT_EQ(c.shell.notas(), std::vector<std::string>{"esconder"});
}

TEST(Preparar, AFailedInstallationIsLoggedAndTheStartGoesOn) {
    teste::PastaTemporaria t;
    t.pasta("ravoQT");
    const teste::Ambiente estado("XDG_STATE_HOME", t.caminho().c_str());
    Cenario c;
    c.erro_instalar = "Permission denied (os error 13)";
    EXPECT_EQ(preparar(c.contexto, {"--instalar"}), std::nullopt);
    std::ifstream log(t.caminho("ravoQT/ravoqt.log"));
    std::stringstream lido;
    lido << log.rdbuf();
    EXPECT_TRUE(lido.str().ends_with(" instalar: Permission denied (os error 13)\n")) << lido.str();
}

TEST(SegundaInstancia, RemoverWinsOverInstalarWhichWinsOverFundo) {
    const struct {
        Args argumentos;
        std::vector<std::string> chamadas;
        std::vector<std::string> janela;
        std::size_t lotes;
    } casos[] = {
        {{"ravoqt", "--instalar", "--remover"}, {"remover"}, {"sair 0"}, 0},
        {{"ravoqt", "--fundo", "--instalar"}, {"instalar"}, {}, 0},
        {{"ravoqt", "--fundo", "/tmp"}, {}, {}, 0},
        {{"ravoqt"}, {}, {}, 1},
        {{"ravoqt", "/tmp"}, {}, {}, 1},
    };
    for (const auto& caso : casos) {
        Cenario c;
        segunda_instancia(c.contexto, caso.argumentos, "/");
        EXPECT_EQ(c.chamadas, caso.chamadas) << testing::PrintToString(caso.argumentos);
        EXPECT_EQ(c.shell.notas(), caso.janela) << testing::PrintToString(caso.argumentos);
        EXPECT_EQ(c.fios.lancados(), caso.lotes) << testing::PrintToString(caso.argumentos);
    }
}

TEST(SegundaInstancia, RelativePathsAreFoundInTheLaterStartsFolder) {
    teste::PastaTemporaria t;
    const auto csv = t.ficheiro("dados.csv", "a,b");
    Cenario c;
    segunda_instancia(c.contexto, {"ravoqt", "dados.csv", "./dados.csv"}, t.caminho());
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
    for (std::size_t i = 0; i < pastas.size(); ++i) {
        c.relogio.avancar(milliseconds(i == 0 ? 0 : 100));
        segunda_instancia(c.contexto, {"ravoqt", pastas[i]}, "/");
        c.relogio.esperar_dormentes(i + 1);
    }
    c.ate(milliseconds(549), 2);  // the first two woke to a later generation and did nothing
    EXPECT_TRUE(c.shell.notas().empty());
    c.ate(milliseconds(550), 3);

    const auto notas = c.shell.notas_com_tempo();
    ASSERT_EQ(notas.size(), 4U);
    for (const auto& nota : notas) EXPECT_EQ(nota.quando, milliseconds(550));
    EXPECT_EQ(notas[1].texto, "restaurar");
    const auto entrada = nlohmann::json::parse(c.entregas().at(0));
    EXPECT_EQ(entrada["tipo"], "ficheiros");
    EXPECT_EQ(entrada["pastas"], nlohmann::json(pastas));
    EXPECT_EQ(entrada["subpastas"], false);
    ASSERT_EQ(entrada["itens"].size(), 1U);
    EXPECT_EQ(entrada["itens"][0]["nome"], "dentro.txt");
    EXPECT_TRUE(c.estado.caminhos_pendentes.ler().empty());
}

// One batch of `argumentos` as the first start hands them over; the delivered entries' JSON.
std::vector<std::string> lote(const Args& argumentos, std::vector<std::string>* janela = nullptr) {
    Cenario c;
    juntar_caminhos(c.contexto, argumentos);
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
    EXPECT_EQ(lote({"--fundo", csv, "--instalar"}),
              std::vector<std::string>{R"({"tipo":"ficheiro","caminho":")" + csv +
                                       R"(","nome":"Dados.CSV"})"});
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

TEST(LoteDeCaminhos, NothingLeftOnlyShowsAndFocusesTheWindow) {
    teste::PastaTemporaria t;
    for (const Args& argumentos : {Args{}, Args{"--fundo", t.caminho("sumiu")}}) {
        std::vector<std::string> janela;
        EXPECT_TRUE(lote(argumentos, &janela).empty());
        EXPECT_EQ(janela, (std::vector<std::string>{"mostrar", "focar"}));
    }
}

TEST(Arrancar, LaterStartEndsAtOnceAndAFailedBuildIsFatal) {
    std::ostringstream erros;
    bool construido = false;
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
    EXPECT_EQ(erros.str(), "ravoQT não arrancou: sem ecrã\n");

    EXPECT_EQ(arrancar({.tomar_instancia = [] { return true; },
                        .construir = [] { return std::optional<std::string>(); },
                        .correr = [] { return 9; }},
                       erros),
              9);
}

}  // namespace
}  // namespace ravoqt
