#include "listagem.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "pasta_temporaria.hpp"
#include "plataforma/texto.hpp"

namespace ravoqt {
namespace {

using teste::PastaTemporaria;

// The names of a folder in the order the system enumerates them.
std::vector<std::string> ordem_do_sistema(const std::string& pasta) {
    std::vector<std::string> nomes;
    enumerar_pasta(pasta, [&](std::string_view nome) {
        nomes.emplace_back(nome);
        return true;
    });
    return nomes;
}

std::vector<std::string> caminhos_de(const EntradaFicheiros& entrada) {
    std::vector<std::string> caminhos;
    for (const auto& item : entrada.itens) caminhos.push_back(item.caminho);
    return caminhos;
}

TEST(ItemDeCaminho, FillsEveryFieldFromTheFileAndItsMetadata) {
    PastaTemporaria t;
    const struct {
        std::string nome;
        bool pasta;
        std::string extensao;
    } casos[] = {
        {"Relatorio.XLSX", false, "xlsx"},
        {"a.tar.gz", false, "gz"},
        {"semponto", false, ""},
        {".gitignore", false, ""},
        {"fim.", false, ""},
        {"arquivo.2023", true, "2023"},
        {"DADOS.ÇÃO", false, "ção"},
    };
    for (const auto& c : casos) {
        const auto caminho = c.pasta ? t.pasta(c.nome) : t.ficheiro(c.nome, "12345");
        const auto item = item_de_caminho(caminho);
        ASSERT_TRUE(item) << c.nome;
        EXPECT_EQ(item->caminho, caminho);
        EXPECT_EQ(item->nome, c.nome);
        EXPECT_EQ(item->pasta, t.caminho());
        EXPECT_EQ(item->extensao, c.extensao) << c.nome;
        EXPECT_EQ(item->e_pasta, c.pasta);
        EXPECT_EQ(item->bytes, c.pasta ? std::nullopt : std::optional<std::uint64_t>(5));
        ASSERT_TRUE(item->modificado);
        EXPECT_EQ(*item->modificado, std::floor(*item->modificado));
    }
    EXPECT_EQ(item_de_caminho(t.ficheiro("vazio.txt"))->bytes, 0U);
    EXPECT_FALSE(item_de_caminho(t.caminho("não existe")));
}

TEST(ItemDeCaminho, TheRootIsNamedByItsWholePath) {
    const auto raiz = item_de_caminho("/");
    ASSERT_TRUE(raiz);
    EXPECT_EQ(raiz->nome, "/");
    EXPECT_EQ(raiz->pasta, "");
    EXPECT_TRUE(raiz->e_pasta);
    EXPECT_EQ(raiz->bytes, std::nullopt);
}

TEST(ItemDeCaminho, LinksAreFollowedAndDanglingOnesLeftOut) {
    PastaTemporaria t;
    t.pasta("alvo");
    const auto ligada = item_de_caminho(t.ligacao(t.caminho("alvo"), "ligada"));
    ASSERT_TRUE(ligada);
    EXPECT_TRUE(ligada->e_pasta);
    EXPECT_FALSE(item_de_caminho(t.ligacao(t.caminho("nada"), "partida")));
}

TEST(ItemDeCaminho, TimesAreWholeMillisecondsAndNullBefore1970) {
    PastaTemporaria t;
    const auto f = t.ficheiro("f.txt");
    const struct {
        long segundos;
        long nanos;
        std::optional<double> esperado;
    } casos[] = {
        {0, 1500000, 1.0},
        {0, 0, 0.0},
        {1700000000, 123999999, 1700000000123.0},
        {-1, 999999999, std::nullopt},
        {-86400 * 365, 0, std::nullopt},
    };
    for (const auto& c : casos) {
        PastaTemporaria::mudar_hora(f, c.segundos, c.nanos);
        EXPECT_EQ(item_de_caminho(f)->modificado, c.esperado) << c.segundos << "." << c.nanos;
    }
    EXPECT_NE(texto_json(*item_de_caminho(f)).find(R"("modificado":null)"), std::string::npos);
}

TEST(MilissegundosUnix, FollowsTheFileTimeConversion) {
    constexpr std::int64_t e = 116444736000000000;
    EXPECT_EQ(milissegundos_unix(e + 15000), 1.0);
    EXPECT_EQ(milissegundos_unix(e + 9999), 0.0);
    EXPECT_EQ(milissegundos_unix(e), 0.0);
    EXPECT_EQ(milissegundos_unix(e - 1), std::nullopt);
    EXPECT_EQ(milissegundos_unix(std::nullopt), std::nullopt);
    EXPECT_EQ(milissegundos_unix(e + 12345678901234567), 1234567890123.0);
}

TEST(Minusculas, FullUnicodeMapping) {
    EXPECT_EQ(minusculas("XLSX"), "xlsx");
    EXPECT_EQ(minusculas("ÇÃO.Ü"), "ção.ü");
    EXPECT_EQ(minusculas("İ"), "i\u0307");  // one character becomes two
    EXPECT_EQ(minusculas("ÅΣ"), "åς");
    EXPECT_EQ(minusculas("a\xff"), "a\uFFFD");
}

TEST(Listar, WalksTheFolderFirstThenSubfoldersLastFoundFirst) {
    PastaTemporaria t;
    const auto raiz = t.pasta("raiz");
    for (const char* nome : {"A", "B"}) {
        t.pasta(std::string("raiz/") + nome + "/fundo");
        t.ficheiro(std::string("raiz/") + nome + "/f" + nome + ".txt");
        t.ficheiro(std::string("raiz/") + nome + "/fundo/g.txt");
    }
    t.ficheiro("raiz/x.csv", "1");
    t.ficheiro("raiz/y.csv", "2");

    // Expected walk, built from the system's own enumeration order.
    std::vector<std::string> esperado;
    std::vector<std::string> pilha{raiz};
    while (!pilha.empty()) {
        const auto pasta = pilha.back();
        pilha.pop_back();
        for (const auto& nome : ordem_do_sistema(pasta)) {
            esperado.push_back(pasta + "/" + nome);
            if (std::filesystem::is_directory(esperado.back())) pilha.push_back(esperado.back());
        }
    }
    ASSERT_EQ(esperado.size(), 10U);

    const auto fundo = listar({raiz}, true);
    EXPECT_EQ(caminhos_de(fundo), esperado);
    EXPECT_EQ(fundo.pastas, std::vector<std::string>{raiz});
    EXPECT_TRUE(fundo.subpastas);
    EXPECT_FALSE(fundo.cortado);

    const auto raso = listar({raiz}, false);
    std::vector<std::string> primeiro_nivel;
    for (const auto& nome : ordem_do_sistema(raiz)) primeiro_nivel.push_back(raiz + "/" + nome);
    EXPECT_EQ(caminhos_de(raso), primeiro_nivel);
    EXPECT_FALSE(raso.subpastas);
    const auto a = std::find_if(raso.itens.begin(), raso.itens.end(),
                                [](const ItemFicheiro& i) { return i.nome == "A"; });
    ASSERT_NE(a, raso.itens.end());
    EXPECT_TRUE(a->e_pasta);
    EXPECT_EQ(a->bytes, std::nullopt);
}

TEST(Listar, GivenPathsKeepTheirPlaceAndMissingOnesVanish) {
    PastaTemporaria t;
    const auto p1 = t.pasta("p1");
    t.ficheiro("p1/dentro.txt");
    const auto solto = t.ficheiro("solto.txt", "abc");
    const auto p2 = t.pasta("p2");
    t.ficheiro("p2/outro.txt");
    const auto falta = t.caminho("falta");

    const auto r = listar({p1, falta, solto, p2}, false);
    EXPECT_EQ(caminhos_de(r),
              (std::vector<std::string>{p1 + "/dentro.txt", solto, p2 + "/outro.txt"}));
    EXPECT_EQ(r.pastas, (std::vector<std::string>{p1, p2}));
}

TEST(Listar, LinkedFoldersAreWalkedAndDanglingLinksSkipped) {
    PastaTemporaria t;
    t.pasta("fora");
    t.ficheiro("fora/lá.txt");
    const auto raiz = t.pasta("raiz");
    t.ligacao(t.caminho("fora"), "raiz/atalho");
    t.ligacao(t.caminho("nada"), "raiz/partida");

    EXPECT_EQ(caminhos_de(listar({raiz}, true)),
              (std::vector<std::string>{raiz + "/atalho", raiz + "/atalho/lá.txt"}));
    // The link given itself is a folder: listed and remembered as given.
    const auto dado = listar({raiz + "/atalho"}, false);
    EXPECT_EQ(dado.pastas, std::vector<std::string>{raiz + "/atalho"});
    EXPECT_EQ(caminhos_de(dado), std::vector<std::string>{raiz + "/atalho/lá.txt"});
}

TEST(Listar, AFolderOfManyEntriesGivesEachPathsOwnItemInTheSystemsOrder) {
    // Enough entries for the metadata to be read in several batches and threads; files,
    // folders, links and dangling links spread through them.
    PastaTemporaria t;
    const auto raiz = t.pasta("muitas");
    for (int i = 0; i < 9000; ++i) {
        const std::string nome = "muitas/e" + std::to_string(i);
        if (i % 97 == 0) {
            t.pasta(nome + ".d");
        } else if (i % 89 == 0) {
            t.ligacao(t.caminho("nada"), nome + ".partida");
        } else if (i % 83 == 0) {
            t.ligacao(raiz + "/e1.csv", nome + ".ligada");
        } else {
            t.ficheiro(nome + ".csv", std::string(static_cast<std::size_t>(i % 7), 'x'));
        }
    }
    std::vector<ItemFicheiro> esperados;
    for (const auto& nome : ordem_do_sistema(raiz)) {
        if (auto item = item_de_caminho(raiz + "/" + nome)) esperados.push_back(*item);
    }
    ASSERT_GT(esperados.size(), 8800U);
    EXPECT_EQ(listar({raiz}, false).itens, esperados);
}

TEST(Listar, UnreadableFolderIsKeptInPastasWithoutItems) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    PastaTemporaria t;
    const auto fechada = t.pasta("fechada");
    t.ficheiro("fechada/x");
    std::filesystem::permissions(fechada, std::filesystem::perms::none);
    const auto r = listar({fechada}, true);
    std::filesystem::permissions(fechada, std::filesystem::perms::owner_all);
    EXPECT_EQ(r.pastas, std::vector<std::string>{fechada});
    EXPECT_TRUE(r.itens.empty());
}

class ListarNoLimite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        pasta_ = std::make_unique<PastaTemporaria>();
        cheia_ = pasta_->pasta("cheia");
        for (std::size_t i = 0; i < limite_da_listagem; ++i) {
            std::ofstream(cheia_ + "/f" + std::to_string(i));
        }
    }
    static void TearDownTestSuite() { pasta_.reset(); }
    static inline std::unique_ptr<PastaTemporaria> pasta_;
    static inline std::string cheia_;
};

TEST_F(ListarNoLimite, ExactlyTheLimitIsNotCutAndOneMoreIs) {
    const auto outra = pasta_->pasta("outra");
    pasta_->ficheiro("outra/o.txt");
    const auto solto = pasta_->ficheiro("solto.txt");

    auto r = listar({cheia_}, false);
    EXPECT_EQ(r.itens.size(), limite_da_listagem);
    EXPECT_FALSE(r.cortado);

    // A given file after the limit is never cut; before a full folder it takes a place in it.
    r = listar({cheia_, solto}, false);
    EXPECT_EQ(r.itens.size(), limite_da_listagem + 1);
    EXPECT_FALSE(r.cortado);
    EXPECT_EQ(r.itens.back().caminho, solto);
    r = listar({solto, cheia_}, false);
    EXPECT_EQ(r.itens.size(), limite_da_listagem);
    EXPECT_TRUE(r.cortado);

    pasta_->ficheiro("cheia/mais.txt");
    r = listar({cheia_, outra}, false);
    EXPECT_EQ(r.itens.size(), limite_da_listagem);
    EXPECT_TRUE(r.cortado);
    EXPECT_EQ(r.pastas, std::vector<std::string>{cheia_});  // the second was never reached
    std::filesystem::remove(cheia_ + "/mais.txt");
}

TEST(LerFicheiro, WholeFileOrTheSystemsErrorText) {
    PastaTemporaria t;
    std::string grande(3 * 65536 + 7, 'x');
    grande[70000] = '\0';
    const auto f = t.ficheiro("grande.bin", grande);
    const auto lido = std::get<std::vector<unsigned char>>(ler_ficheiro(f));
    EXPECT_EQ(std::string(lido.begin(), lido.end()), grande);
    EXPECT_TRUE(std::get<std::vector<unsigned char>>(ler_ficheiro(t.ficheiro("v"))).empty());

    EXPECT_EQ(std::get<std::string>(ler_ficheiro(t.caminho("falta.csv"))),
              t.caminho("falta.csv") + ": No such file or directory (os error 2)");
    EXPECT_EQ(std::get<std::string>(ler_ficheiro(t.caminho())),
              t.caminho() + ": Is a directory (os error 21)");
}

// What must never be read: things that are not regular files (a FIFO would block the reader in
// open() until someone writes; /dev/zero never ends), and files past the maximum. Each is refused
// at once with a text that starts with the path.
TEST(LerFicheiro, OnlyRegularFilesUpToTheMaximum) {
    PastaTemporaria t;
    const auto fifo = t.caminho("fila.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = t.ligacao("/dev/zero", "zero.csv");
    struct Caso {
        std::string caminho;
        std::string fim;
    };
    for (const auto& [caminho, fim] : std::vector<Caso>{
             {fifo, ": não é um ficheiro comum (é um pipe, um dispositivo ou um socket)"},
             {zero, ": não é um ficheiro comum (é um pipe, um dispositivo ou um socket)"},
             {t.ficheiro("onze.csv", "12345678901"),
              ": ficheiro grande demais para abrir (1 MB; o máximo é 1 MB)"},
         }) {
        const auto lido = ler_ficheiro(caminho, 10);
        ASSERT_TRUE(std::holds_alternative<std::string>(lido)) << caminho;
        EXPECT_EQ(std::get<std::string>(lido), caminho + fim);
    }
    const auto dez =
        std::get<std::vector<unsigned char>>(ler_ficheiro(t.ficheiro("dez", "0123456789"), 10));
    EXPECT_EQ(std::string(dez.begin(), dez.end()), "0123456789");

    // A sparse file of 200 MB is refused by its size, without being read.
    const auto grande = t.ficheiro("grande.csv");
    std::filesystem::resize_file(grande, 200'000'000);
    EXPECT_EQ(std::get<std::string>(ler_ficheiro(grande)),
              grande + ": ficheiro grande demais para abrir (191 MB; o máximo é 64 MB)");

    // Files whose size says 0 (as those of /proc) are read to their real end, within the maximum.
    const auto estado = std::get<std::vector<unsigned char>>(ler_ficheiro("/proc/self/status"));
    EXPECT_NE(std::string(estado.begin(), estado.end()).find("Name:"), std::string::npos);
    EXPECT_TRUE(std::holds_alternative<std::string>(ler_ficheiro("/proc/self/status", 16)));
}

TEST(LerFicheiro, PathsThatAreNotPathsAreNotOpenedNorEchoedWhole) {
    PastaTemporaria t;
    const auto f = t.ficheiro("a.csv", "x");
    // A NUL would cut the path short: "a.csv\0lixo" must not open a.csv.
    const std::string com_nulo = f + std::string("\0lixo", 5);
    EXPECT_EQ(std::get<std::string>(ler_ficheiro(com_nulo)),
              com_nulo + ": Invalid argument (os error 22)");
    EXPECT_FALSE(item_de_caminho(com_nulo));

    // A path of megabytes comes back as its beginning and its length, never whole.
    std::string longo = "/" + std::string(100, 'a') + "é" + std::string(4 << 20, 'b');
    const auto erro = std::get<std::string>(ler_ficheiro(longo));
    EXPECT_LT(erro.size(), 300U);
    EXPECT_TRUE(erro.starts_with("/" + std::string(100, 'a') + "é")) << erro;
    EXPECT_NE(erro.find("… (" + std::to_string(longo.size()) + " bytes): "), std::string::npos);
    EXPECT_TRUE(erro.ends_with("(os error 36)")) << erro;
    // Up to 4096 bytes it stays exactly as given, cut only inside UTF-8 never.
    const std::string normal(4096, 'c');
    EXPECT_EQ(caminho_para_mensagem(normal), normal);
    EXPECT_TRUE(caminho_para_mensagem("/" + std::string(158, 'a') + "éé" + std::string(5000, 'x'))
                    .starts_with("/" + std::string(158, 'a') + "…"));
}

// Each real folder is walked once, however many ways lead to it: a link back into the folder
// it sits in, or a second way into a folder, is listed but not entered again. The listing ends
// with each real entry once, instead of repeating a folder inside itself until the path is too
// long to resolve, or once per link.
TEST(Listar, EachRealFolderIsWalkedOnce) {
    PastaTemporaria t;
    const auto raiz = t.pasta("raiz");
    t.ficheiro("raiz/a.txt", "a");
    t.pasta("raiz/sub");
    t.ficheiro("raiz/sub/b.txt", "b");
    t.ligacao("..", "raiz/sub/volta");   // back to raiz
    t.ligacao("../raiz", "raiz/mesma");  // raiz itself
    t.ligacao("sub", "raiz/atalho");     // a second way into sub

    const auto r = listar({raiz, raiz + "/sub"}, true);
    EXPECT_FALSE(r.cortado);
    EXPECT_EQ(r.pastas, (std::vector<std::string>{raiz, raiz + "/sub"}));
    std::vector<std::string> nomes;
    for (const auto& n : caminhos_de(r)) nomes.push_back(n.substr(raiz.size()));
    std::sort(nomes.begin(), nomes.end());
    // sub's content once, under whichever of its two names the walk met first.
    const bool pelo_atalho = std::ranges::count(nomes, "/atalho/b.txt") == 1;
    const std::string via = pelo_atalho ? "/atalho" : "/sub";
    std::vector<std::string> esperados{"/a.txt",       "/atalho", via + "/b.txt",
                                       via + "/volta", "/mesma",  "/sub"};
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(nomes, esperados);
}

// Many links to one folder full of links to nowhere: the folder is walked once, and entries
// that cannot be read count toward the walk's bound, so that it ends.
TEST(Listar, UnreadableEntriesCountTowardTheBound) {
    PastaTemporaria t;
    const auto raiz = t.pasta("raiz");
    t.pasta("alvo");
    for (int i = 0; i < 40; ++i) {
        t.ligacao(t.caminho("nada"), "alvo/partida" + std::to_string(i));
        t.ligacao(t.caminho("alvo"), "raiz/ligacao" + std::to_string(i));
    }
    const auto r = listar({raiz}, true);
    EXPECT_FALSE(r.cortado);
    EXPECT_EQ(r.itens.size(), 40U);  // the links; none of the dangling ones

    // Bounded at 60 entries met: 40 links and 20 dangling ones, and the walk stops there.
    const auto cortado = listar({raiz}, true, LimitesListagem{.itens = 1000, .entradas = 60});
    EXPECT_TRUE(cortado.cortado);
    EXPECT_EQ(cortado.itens.size(), 40U);
    const auto ate_ao_fim = listar({raiz}, true, LimitesListagem{.itens = 1000, .entradas = 80});
    EXPECT_FALSE(ate_ao_fim.cortado);
}

}  // namespace
}  // namespace ravoqt
