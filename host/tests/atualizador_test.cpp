/*
 * Takes an update from the version check to the installation, with an in-memory transport and
 * installer and signatures made on the spot. verificar fetches the document, compares version and
 * platform and keeps an offer; descarregar_e_instalar needs that offer, downloads the archive,
 * checks its signature together with the signed version and file name, and only then installs.
 * Progress goes out as JSON events, and each step or refusal is logged. Some tests call the
 * updater directly, others go through the operations registered in the shell, where the final
 * answer must follow the events.
 */
#include "atualizador.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "duplos/atualizacao.hpp"
#include "minisign_teste.hpp"

namespace ravoqt {
namespace {

using json = nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// endereco_linux ends in nome_linux, the file name that the signed comment must carry for the
// archive to be accepted.
constexpr const char* endereco_documento = "https://atualizacoes.exemplo/ravoqt/latest.json";
constexpr const char* nome_linux = "ravoqt-0.3.0-linux-x86_64.tar.gz";
constexpr const char* endereco_linux =
    "https://atualizacoes.exemplo/ravoqt/ravoqt-0.3.0-linux-x86_64.tar.gz";

class AtualizadorTest : public teste::ComChavesMinisign {
  protected:
    // The trusted comment is covered by the signature, which is why the version and file name in
    // it can be held against what the unsigned document claims.
    static std::string comentario(const std::string& versao, const std::string& ficheiro) {
        return "timestamp:1\tfile:" + ficheiro + "\tversion:" + versao;
    }

    // Serves a document offering `versao` for Linux with this archive and signature.
    void servir(const std::string& versao, const std::string& arquivo,
                const std::string& assinatura, std::optional<std::uint64_t> total = {}) {
        const json d{{"version", versao},
                     {"notes", "Novidades"},
                     {"platforms",
                      {{"linux-x86_64", {{"url", endereco_linux}, {"signature", assinatura}}}}}};
        transporte.corpos[endereco_documento] = {d.dump()};
        // The announced length is the archive's real size unless the caller gives another; the
        // bytes served are the same either way.
        transporte.corpos[endereco_linux] = {arquivo, total.value_or(arquivo.size())};
    }

    DefinicoesAtualizacao definicoes() const {
        DefinicoesAtualizacao d;
        d.endereco = endereco_documento;
        d.chave = chaves().chave("a");
        // The running version is 0.2.1: "0.3.0" counts as an update, while "0.2.1" and "0.2.0" do
        // not.
        d.versao_atual = "0.2.1";
        d.plataforma = std::string(plataforma_linux);
        return d;
    }

    Atualizador atualizador() {
        // A new updater starts without an offer, so a test must call verificar before it can
        // install. The log function writes into this fixture, which has to outlive the updater.
        return {transporte, instalador, definicoes(),
                [this](std::string_view l) { log.emplace_back(l); }};
    }

    // Files left in the installer's private folder.
    std::vector<std::string> restos() const {
        std::vector<std::string> nomes;
        std::error_code erro;
        // With the error code, a folder that does not exist yields an empty listing instead of an
        // exception.
        for (const auto& e : std::filesystem::directory_iterator(pasta.caminho("tmp"), erro)) {
            nomes.push_back(e.path().filename().string());
        }
        return nomes;
    }

    // 14 + 200,000 = 200,014 bytes, so the break-off points used below, 100,000 and 150,000, both
    // fall inside the archive.
    const std::string arquivo = "ARCHIVE 0.3.0 " + std::string(200000, 'z');
    // Declared before `instalador`, whose initialiser reads it; members are initialised in order
    // of declaration.
    teste::PastaTemporaria pasta;
    duplos::TransporteMemoria transporte;
    duplos::InstaladorMemoria instalador{pasta.caminho("tmp")};
    std::vector<std::string> log;
};

TEST_F(AtualizadorTest, ChecksDownloadsVerifiesAndInstallsThroughTheShell) {
    servir("0.3.0", arquivo, chaves().assinar(arquivo, comentario("0.3.0", nome_linux)));
    duplos::ShellOperacoesMemoria shell;
    registar_atualizador(
        shell, shell, transporte, instalador, definicoes(),
        [this](std::string_view l) { log.emplace_back(l); }, lancar_fio_solto());

    EXPECT_THAT(
        shell.invocar("shell/atualizador/verificar"),
        ElementsAre(R"(resposta {"versaoAtual":"0.2.1","versao":"0.3.0","notas":"Novidades"})"));

    const auto eventos = shell.invocar("shell/atualizador/descarregar_e_instalar");
    // The least possible is Started, one Progress, Finished and the answer. The fixed positions
    // read below depend on this.
    ASSERT_GE(eventos.size(), 4U);
    EXPECT_EQ(eventos.front(), R"(ravoqt:atualizacao {"evento":"Started","tamanho":)" +
                                   std::to_string(arquivo.size()) + "}");
    std::uint64_t soma = 0;
    // Walks what lies between Started and the last two entries. Adding 2 to i avoids subtracting
    // from an unsigned size.
    for (std::size_t i = 1; i + 2 < eventos.size(); ++i) {
        // An entry is the event name, a space and the JSON, so parsing starts after the first
        // space.
        const auto p = json::parse(eventos[i].substr(eventos[i].find(' ') + 1));
        EXPECT_EQ(p["evento"], "Progress");
        soma += p["bytes"].get<std::uint64_t>();
    }
    // Each Progress event carries the bytes of its own piece and not a running total, so together
    // they give the whole size.
    EXPECT_EQ(soma, arquivo.size());
    EXPECT_EQ(eventos[eventos.size() - 2], R"(ravoqt:atualizacao {"evento":"Finished"})");
    EXPECT_EQ(eventos.back(), "resposta null");

    EXPECT_THAT(instalador.instalados, ElementsAre(arquivo));
    EXPECT_THAT(instalador.ficheiros, ElementsAre(nome_linux));
    // The downloaded copy must be gone from the private folder after a success too.
    EXPECT_TRUE(restos().empty());
    EXPECT_THAT(log, ElementsAre(HasSubstr("oferecida a versão 0.3.0"),
                                 HasSubstr("descarga de " + std::string(endereco_linux)),
                                 HasSubstr("assinatura verificada"), HasSubstr("instalada")));
    // The configured key must not leak into the log lines.
    for (const auto& linha : log) EXPECT_THAT(linha, ::testing::Not(HasSubstr(definicoes().chave)));

    // Installed: the same offer is not installed twice.
    EXPECT_THAT(shell.invocar("shell/atualizador/descarregar_e_instalar"),
                ElementsAre(HasSubstr("rejeicao")));
}

TEST_F(AtualizadorTest, LegacySignaturesAndUnknownLengthsInstallToo) {
    const std::string pequeno = "ARCHIVE 0.3.0 (small)";  // legacy signatures cover small files
    servir("0.3.0", pequeno, chaves().assinar(pequeno, comentario("0.3.0", nome_linux), true));
    // Without an announced length, Started says null instead of a number. The small archive is 21
    // bytes and arrives in one piece, hence the single Progress event.
    transporte.corpos[endereco_linux].total.reset();
    auto a = atualizador();
    ASSERT_TRUE(a.verificar().valor().has_value());
    std::vector<std::string> eventos;
    const auto r =
        a.descarregar_e_instalar([&](std::string e) { eventos.push_back(std::move(e)); });
    ASSERT_TRUE(r) << r.falha().texto;
    EXPECT_THAT(eventos,
                ElementsAre(R"({"evento":"Started","tamanho":null})",
                            R"({"evento":"Progress","bytes":21})", R"({"evento":"Finished"})"));
    EXPECT_THAT(instalador.instalados, ElementsAre(pequeno));
}

TEST_F(AtualizadorTest, ChecksThatOfferNothing) {
    // This signature never matters here: these checks end before any archive is downloaded. One
    // value serves the rows that need an offer in the document.
    const auto assinatura = chaves().assinar(arquivo, comentario("0.3.0", nome_linux));
    // The third row follows the usual version order, in which 0.2.1-rc.1 comes before 0.2.1. The
    // last row offers a much higher version, but for Windows only.
    const std::pair<const char*, std::function<void()>> casos[] = {
        {"same version", [&] { servir("0.2.1", arquivo, assinatura); }},
        {"older version", [&] { servir("0.2.0", arquivo, assinatura); }},
        {"pre-release of the running version", [&] { servir("0.2.1-rc.1", arquivo, assinatura); }},
        {"garbage", [&] { transporte.corpos[endereco_documento] = {"<html>"}; }},
        {"not this platform",
         [&] {
             transporte.corpos[endereco_documento] = {
                 R"({"version":"9.0.0","platforms":{"windows-x86_64":{"url":"https://h/a.exe","signature":""}}})"};
         }},
    };
    for (const auto& [nome, preparar] : casos) {
        // The served bodies belong to the fixture, so those of the previous row would remain
        // without this.
        transporte.corpos.clear();
        log.clear();
        preparar();
        auto a = atualizador();
        const auto r = a.verificar();
        // Finding nothing to offer is a success with an empty value, even for a document that
        // cannot be parsed; a failure is kept for a fetch that did not work.
        ASSERT_TRUE(r) << nome;
        EXPECT_FALSE(r.valor().has_value()) << nome;
        EXPECT_THAT(log, ElementsAre(HasSubstr("sem atualização"))) << nome;
        // With no offer kept, an installation has nothing to start from and fails.
        EXPECT_FALSE(a.descarregar_e_instalar([](std::string) {})) << nome;
    }
}

TEST_F(AtualizadorTest, AFailedFetchFailsAndAnInstallationThatCannotUpdateIsNotAsked) {
    auto a = atualizador();
    EXPECT_FALSE(a.verificar());  // nothing served: the fetch fails
    EXPECT_THAT(log, ElementsAre(HasSubstr("falhou: HTTP 404")));

    servir("0.3.0", arquivo, chaves().assinar(arquivo, comentario("0.3.0", nome_linux)));
    instalador.recusar = "installed by the package manager";
    // Forget the earlier requests; the empty list below then proves that the installer is asked
    // before the network is used.
    transporte.pedidos.clear();
    const auto r = a.verificar();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r.valor().has_value());
    EXPECT_TRUE(transporte.pedidos.empty());
    EXPECT_THAT(log.back(), HasSubstr("installed by the package manager"));
}

TEST_F(AtualizadorTest, NothingIsInstalledUnlessEverythingChecksOut) {
    const auto bom = comentario("0.3.0", nome_linux);
    const std::string velho = "ARCHIVE 0.2.5";
    std::string alterado = arquivo;
    // Flips one bit in the run of 'z', turning the byte at 100,007 into 'Z', so the length stays
    // the same.
    alterado[arquivo.size() / 2] ^= 0x20;
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        const char* motivo;
    };
    // In the older release, other file and missing version rows the signature itself is genuine,
    // made with the right key over the bytes served. Only the comparison with the signed comment
    // can refuse them. The last two rows have a fully valid signature and fail in the transport
    // and in the installer.
    const Caso casos[] = {
        {"one byte changed", [&] { servir("0.3.0", alterado, chaves().assinar(arquivo, bom)); },
         "não confere"},
        {"another key",
         [&] { servir("0.3.0", arquivo, chaves().assinar(arquivo, bom, false, "b")); },
         "outra chave"},
        {"an older release passed off as newer",
         [&] { servir("0.3.0", velho, chaves().assinar(velho, comentario("0.2.5", nome_linux))); },
         "versão assinada"},
        {"another file",
         [&] {
             servir("0.3.0", arquivo,
                    chaves().assinar(arquivo, comentario("0.3.0", "ravoqt-0.3.0-setup.exe")));
         },
         "nome do ficheiro assinado"},
        {"no version signed",
         [&] { servir("0.3.0", arquivo, chaves().assinar(arquivo, "file:x")); }, "versão assinada"},
        {"the download breaks off",
         [&] {
             servir("0.3.0", arquivo, chaves().assinar(arquivo, bom));
             transporte.corpos[endereco_linux].falhar_depois = 100000;
         },
         "connection closed"},
        {"the installer fails",
         [&] {
             servir("0.3.0", arquivo, chaves().assinar(arquivo, bom));
             instalador.falhar = "disk full";
         },
         "disk full"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        transporte.corpos.clear();
        // A failure set by one row would otherwise carry over into the next. The list of installed
        // archives is not cleared, so it must stay empty across all the rows.
        instalador.falhar.reset();
        log.clear();
        caso.preparar();
        auto a = atualizador();
        // The check does not look at the signature, so even these rows get an offer; the refusal
        // has to come from the next step.
        ASSERT_TRUE(a.verificar().valor().has_value());
        std::vector<std::string> eventos;
        const auto r = a.descarregar_e_instalar([&](std::string e) { eventos.push_back(e); });
        ASSERT_FALSE(r);
        EXPECT_THAT(r.falha().texto, HasSubstr(caso.motivo));
        EXPECT_THAT(log.back(), HasSubstr(caso.motivo));
        EXPECT_TRUE(instalador.instalados.empty());
        // A refused or partial download must not be left behind either.
        EXPECT_TRUE(restos().empty());
    }
}

TEST_F(AtualizadorTest, ABrokenDownloadEndsWithoutFinishedAndTheRejectionComesLast) {
    servir("0.3.0", arquivo, chaves().assinar(arquivo, comentario("0.3.0", nome_linux)));
    // Breaks off after 150,000 of 200,014 bytes, once the download has already been announced.
    transporte.corpos[endereco_linux].falhar_depois = 150000;
    duplos::ShellOperacoesMemoria shell;
    registar_atualizador(
        shell, shell, transporte, instalador, definicoes(), [](std::string_view) {},
        lancar_fio_solto());
    shell.invocar("shell/atualizador/verificar");
    const auto eventos = shell.invocar("shell/atualizador/descarregar_e_instalar");
    ASSERT_GE(eventos.size(), 2U);
    EXPECT_THAT(eventos.front(), HasSubstr("Started"));
    // The page sees the rejection after the events, so it can treat it as the end of the
    // operation.
    EXPECT_THAT(eventos.back(), HasSubstr("rejeicao connection closed"));
    for (const auto& e : eventos) EXPECT_THAT(e, ::testing::Not(HasSubstr("Finished")));
    EXPECT_TRUE(instalador.instalados.empty());
}

TEST_F(AtualizadorTest, OneInstallAtATimeAndACheckMeanwhileDoesNotChangeIt) {
    servir("0.3.0", arquivo, chaves().assinar(arquivo, comentario("0.3.0", nome_linux)));
    auto a = atualizador();
    ASSERT_TRUE(a.verificar().valor().has_value());
    std::optional<std::string> segunda;
    bool uma_vez = false;
    transporte.durante_descarga = [&] {
        // The hook does its work once, however often the transport calls it; the flag is set
        // before the nested calls start.
        if (std::exchange(uma_vez, true)) return;
        // A newer offer arrives while 0.3.0 downloads: it must not replace what is installed.
        const std::string outro = "ARCHIVE 0.4.0";
        transporte.corpos[endereco_documento] = {
            json{{"version", "0.4.0"},
                 {"platforms",
                  {{"linux-x86_64",
                    {{"url", endereco_linux},
                     {"signature", chaves().assinar(outro, comentario("0.4.0", nome_linux))}}}}}}
                .dump()};
        // A check is allowed while an installation runs and reports the newer version; only a
        // second installation is turned away.
        EXPECT_EQ(a.verificar().valor()->versao, "0.4.0");
        auto r = a.descarregar_e_instalar([](std::string) {});
        segunda = r ? "installed" : r.falha().texto;
    };
    // The installation must work on the offer it started with. The 0.4.0 signature covers other
    // bytes, so switching to it halfway would make the verification of this archive fail.
    ASSERT_TRUE(a.descarregar_e_instalar([](std::string) {}));
    EXPECT_EQ(segunda, "já está a ser instalada uma atualização");
    EXPECT_THAT(instalador.instalados, ElementsAre(arquivo));
}

TEST(OfertaJson, AsThePageReadsIt) {
    EXPECT_EQ(oferta_json(std::nullopt), "null");
    // Both sides are parsed so that the order of the keys does not matter. Missing notes must
    // appear as an explicit null and not as an absent key.
    EXPECT_EQ(json::parse(oferta_json(OfertaAtualizacao{"0.2.1", "0.3.0", std::nullopt})),
              json::parse(R"({"versaoAtual":"0.2.1","versao":"0.3.0","notas":null})"));
}

}  // namespace
}  // namespace ravoqt
