// The libcurl transport against a real HTTPS server on the loopback address (servidor_https.py),
// whose certificate comes from a test authority made when the suite starts.
#include "plataforma/linux/transporte_curl.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pasta_temporaria.hpp"
#include "servidor_https.hpp"

namespace ravoqt {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;
using teste::ServidorHttps;

// Byte i is i % 256, so every byte value occurs, zeros included, and lost or misplaced data shows
// in a comparison. For n = 300000 the last byte is 299999 % 256 = 223.
std::string padrao(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 256);
    return s;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ler(const fs::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The two servers and the certificate folder are shared by the whole suite, while destino_ is made
// anew for each test.
class TransporteCurlTeste : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder comes first because both servers are given a path inside it.
        pasta_ = std::make_unique<PastaTemporaria>();
        servidor_ = std::make_unique<ServidorHttps>(pasta_->caminho("certificados"));
        estranho_ = std::make_unique<ServidorHttps>(pasta_->caminho("certificados"), true);
    }
    static void TearDownTestSuite() {
        // Both servers are stopped before the folder they were given is removed.
        estranho_.reset();
        servidor_.reset();
        pasta_.reset();
    }

    static TransporteCurl transporte() {
        return TransporteCurl(fs::path(pasta_->caminho("certificados/ca.pem")));
    }

    // Downloads and records what the observer saw.
    struct Descarga {
        Resultado<> resultado;
        // One entry for each call, so a test can tell "never called" from "called without a known
        // length", which is a single nullopt.
        std::vector<std::optional<std::uint64_t>> comecos;
        // Sizes of the separate pieces, not running totals: the download test adds them up to get
        // the full length.
        std::vector<std::uint64_t> pedacos;
    };
    static Descarga descarregar(const std::string& endereco, const fs::path& destino,
                                LimitesTransferencia limites) {
        Descarga d{Resultado<>(), {}, {}};
        ObservadorDescarga observador;
        // Both callbacks write into the local d by reference, so they may be called only until
        // descarregar returns.
        observador.ao_comecar = [&d](std::optional<std::uint64_t> t) { d.comecos.push_back(t); };
        observador.ao_progresso = [&d](std::uint64_t n) { d.pedacos.push_back(n); };
        d.resultado = transporte().descarregar(endereco, destino, limites, observador);
        return d;
    }

    PastaTemporaria destino_;
    static std::unique_ptr<PastaTemporaria> pasta_;
    static std::unique_ptr<ServidorHttps> servidor_;
    static std::unique_ptr<ServidorHttps> estranho_;
};
std::unique_ptr<PastaTemporaria> TransporteCurlTeste::pasta_;
std::unique_ptr<ServidorHttps> TransporteCurlTeste::servidor_;
std::unique_ptr<ServidorHttps> TransporteCurlTeste::estranho_;

// In order: the most bytes accepted, the time for the whole transfer and the time without data, as
// the failure cases below use them. These values are wide enough for the transfers meant to
// succeed.
const LimitesTransferencia folgados{10'000'000, 60, 20};

TEST_F(TransporteCurlTeste, DownloadStreamsToAPrivateFileWithProgress) {
    struct Caso {
        std::string caminho;
        std::optional<std::uint64_t> total;
    };
    const std::size_t n = 300'000;
    // The same 300000 bytes with an announced length, without one, and through a redirect, where
    // the total expected is that of the final answer.
    for (const Caso& caso : {Caso{"/dados/300000", n}, Caso{"/sem-tamanho/300000", std::nullopt},
                             Caso{"/redirigir?para=/dados/300000", n}}) {
        SCOPED_TRACE(caso.caminho);
        // Each case needs its own name, since an existing destination is refused. The name is d,
        // then 1 or 0 for a known total, then the path's length: "d113", "d019" and "d129".
        const fs::path destino = destino_.caminho("d") + std::to_string(caso.total.has_value()) +
                                 std::to_string(caso.caminho.size());
        const auto d = descarregar(servidor_->endereco(caso.caminho), destino, folgados);
        ASSERT_TRUE(d.resultado.ok()) << d.resultado.falha().texto;
        EXPECT_EQ(ler(destino), padrao(n));
        struct stat info {};
        ASSERT_EQ(::stat(destino.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
        // Exactly one start is expected, in the redirected case too, so the redirect answer itself
        // must not be reported.
        ASSERT_EQ(d.comecos.size(), 1U);
        EXPECT_EQ(d.comecos[0], caso.total);
        std::uint64_t soma = 0;
        for (auto p : d.pedacos) soma += p;
        EXPECT_EQ(soma, n);
        EXPECT_GT(d.pedacos.size(), 1U) << "progress comes chunk by chunk, not once at the end";
    }
}

TEST_F(TransporteCurlTeste, FailedDownloadsLeaveNoFile) {
    struct Caso {
        std::string nome;
        std::string endereco;
        LimitesTransferencia limites;
        std::string motivo;  // a piece of the failure's text
    };
    const auto& s = *servidor_;
    // Written by hand because endereco gives only https addresses. It also serves as the target of
    // the redirect case, where a transfer that began on https must not continue on http.
    const std::string http = "http://localhost:" + std::to_string(s.porta()) + "/dados/10";
    // The size limit is tried in two ways: a length of 100000 announced against 1000, and the same
    // body without a length, where the excess shows only as bytes arrive.
    const std::vector<Caso> casos = {
        {"plain http", http, folgados, "https"},
        {"redirect to http", s.endereco("/redirigir?para=" + http), folgados, "http"},
        {"announced length over the limit", s.endereco("/dados/100000"), {1000, 60, 20}, "limite"},
        {"streamed length over the limit",
         s.endereco("/sem-tamanho/100000"),
         {1000, 60, 20},
         "limite"},
        {"server stops sending", s.endereco("/parado/100000"), {10'000'000, 60, 2}, ""},
        {"whole transfer too long", s.endereco("/parado/100000"), {10'000'000, 2, 0}, ""},
        {"a server that drips, below the minimum average rate",
         s.endereco("/gotejar/1000"),
         {10'000'000, 30, 20, 2, 1000},
         "em média"},
        {"connection closed midway", s.endereco("/fechado/100000"), folgados, ""},
        {"not found", s.endereco("/estado/404"), folgados, "404"},
        {"status other than 200", s.endereco("/estado/204"), folgados, "204"},
        {"certificate of no trusted authority", estranho_->endereco("/dados/10"), folgados, ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Every case uses the same name, which works only because each one must leave nothing
        // behind.
        const fs::path destino = destino_.caminho("f");
        const auto d = descarregar(caso.endereco, destino, caso.limites);
        ASSERT_FALSE(d.resultado.ok());
        EXPECT_NE(d.resultado.falha().texto.find(caso.motivo), std::string::npos)
            << d.resultado.falha().texto;
        // symlink_status does not follow links, so even a dangling link left at the destination
        // would count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(destino)));
    }
}

TEST_F(TransporteCurlTeste, ExistingDestinationIsNeitherFollowedNorOverwritten) {
    const std::string antes = "already here";
    const fs::path existente = destino_.ficheiro("existente", antes);
    // The link points to a name that does not exist. Opening through it would create "alvo", which
    // the last check of this test would find.
    const fs::path ligacao = destino_.ligacao(destino_.caminho("alvo"), "ligacao");
    for (const fs::path& destino : {existente, ligacao}) {
        SCOPED_TRACE(destino.string());
        const auto d = descarregar(servidor_->endereco("/dados/100"), destino, folgados);
        EXPECT_FALSE(d.resultado.ok());
    }
    EXPECT_EQ(ler(existente), antes);
    EXPECT_FALSE(fs::exists(destino_.caminho("alvo")));
}

TEST_F(TransporteCurlTeste, DocumentFetchedWholeWithinItsLimits) {
    auto documento = transporte().obter(servidor_->endereco("/dados/5000"), folgados);
    ASSERT_TRUE(documento.ok()) << documento.falha().texto;
    EXPECT_EQ(documento.valor(), padrao(5000));
    // The scheme in any case, as the update document's addresses are read.
    const std::string maiusculo = "HTTPS" + servidor_->endereco("/dados/10").substr(5);
    // substr(5) took off the five letters of "https", so only the case of the scheme differs from
    // a normal address.
    auto pequeno = transporte().obter(maiusculo, folgados);
    ASSERT_TRUE(pequeno.ok()) << pequeno.falha().texto;
    EXPECT_EQ(pequeno.valor(), padrao(10));
    for (const std::string& caminho : {"/sem-tamanho/5000", "/dados/5000"}) {
        // The limit is one byte below the 5000 sent, and the document must be refused whether or
        // not its length was announced.
        auto grande = transporte().obter(servidor_->endereco(caminho), {4999, 60, 20});
        EXPECT_FALSE(grande.ok()) << caminho;
    }
    // Without the test authority the server is a stranger.
    auto sem_ca = TransporteCurl().obter(servidor_->endereco("/dados/10"), folgados);
    // The same address was fetched above with ca.pem, so the missing authority is the difference
    // that makes this one fail.
    EXPECT_FALSE(sem_ca.ok());
}

}  // namespace
}  // namespace ravoqt
