// The WinHTTP transport against a real HTTPS server on https://localhost (servidor_https.py,
// started by the CTest fixture https.sh, whose test CA the Wine prefix trusts).
#include "plataforma/windows/transporte_winhttp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "windows/processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

using testes::PastaTemporaria;

// The fixture's folder (a Linux path, seen through Wine's Z: drive) and the listeners' ports.
struct Servidor {
    std::filesystem::path pasta;
    std::map<std::string, int> portas;

    // The listener's name picks both the port and the scheme: "http" gives an http address, any
    // other name an https one. A name absent from portas makes at() throw, which fails the test.
    [[nodiscard]] std::string endereco(const std::string& caminho,
                                       const std::string& ouvinte = "confiavel") const {
        const std::string esquema = ouvinte == "http" ? "http" : "https";
        return esquema + "://localhost:" + std::to_string(portas.at(ouvinte)) + caminho;
    }
    // Reads the served file straight from the fixture's folder, as the expected content for a
    // download. A file that cannot be opened gives an empty string, not an error.
    [[nodiscard]] std::string ficheiro(const std::string& nome) const {
        std::ifstream f(pasta / "ficheiros" / nome, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
};

// Builds the fixture's description from the environment and from its "portas" file of name=port
// lines. Gives nullopt when the variable is unset or the file does not yield exactly three
// distinct names, which covers a missing file too.
std::optional<Servidor> servidor() {
    const char* unix = std::getenv("RAVOQT_PASTA_HTTPS");
    if (unix == nullptr) return std::nullopt;
    std::string windows = std::string("Z:") + unix;
    // A path such as /tmp/x becomes Z:\tmp\x.
    std::replace(windows.begin(), windows.end(), '/', '\\');
    Servidor s{.pasta = windows, .portas = {}};
    std::ifstream f(s.pasta / "portas");
    for (std::string linha; std::getline(f, linha);) {
        const auto igual = linha.find('=');
        if (igual != std::string::npos) {
            // A repeated name overwrites its earlier port, so the size check below counts names,
            // not lines.
            s.portas[linha.substr(0, igual)] = std::stoi(linha.substr(igual + 1));
        }
    }
    if (s.portas.size() != 3) return std::nullopt;
    return s;
}

std::string ler(const std::filesystem::path& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// 1 << 20 is 1048576 bytes, well above the 300000-byte body, so a case that uses these limits
// fails for some reason other than size.
constexpr LimitesTransferencia folgados{
    .bytes = 1 << 20, .segundos_total = 60, .segundos_parado = 20};

class DescargaHttps : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // empty srv.
        auto s = servidor();
        ASSERT_TRUE(s) << "the https fixture sets RAVOQT_PASTA_HTTPS and writes its ports";
        srv = *s;
    }

    // One download into a new file of a fresh folder, with what the observer saw.
    struct Descarga {
        // Starts as a failure, so a result that was never assigned cannot pass for a success.
        Resultado<> resultado = Falha{"not run"};
        std::vector<std::optional<std::uint64_t>> comecos;
        std::vector<std::uint64_t> pedacos;
        bool ficheiro_ficou = false;
        std::string conteudo;
    };
    // Runs one transfer to a fixed name in the test's folder and records everything the caller may
    // check. The observer's lambdas write into the local d, so they are valid only during this
    // call.
    Descarga descarregar(const std::string& endereco,
                         const LimitesTransferencia& limites = folgados) {
        Descarga d;
        const auto destino = std::filesystem::path(pasta.caminho()) / "descarga.bin";
        ObservadorDescarga observador{
            .ao_comecar = [&d](std::optional<std::uint64_t> t) { d.comecos.push_back(t); },
            .ao_progresso = [&d](std::uint64_t n) { d.pedacos.push_back(n); }};
        win32::TransporteWinHttp transporte;
        d.resultado = transporte.descarregar(endereco, destino, limites, observador);
        // Whether the file stayed is noted before the removal below, which clears the name for the
        // next call in the same test: a destination that already exists is refused.
        d.ficheiro_ficou = std::filesystem::exists(destino);
        if (d.ficheiro_ficou) d.conteudo = ler(destino);
        std::filesystem::remove(destino);
        return d;
    }

    Servidor srv;
    // GoogleTest builds a new fixture object for each test, so tests do not share this folder, but
    // the downloads within one test do.
    PastaTemporaria pasta;
};

TEST_F(DescargaHttps, DescarregaComTotalEProgressoPorPedaco) {
    // The scheme in any case, as the update document's addresses are read.
    const auto maiusculo = descarregar("HTTPS" + srv.endereco("/ficheiros/corpo.bin").substr(5));
    ASSERT_TRUE(maiusculo.resultado) << maiusculo.resultado.falha().texto;
    EXPECT_EQ(maiusculo.conteudo, srv.ficheiro("corpo.bin"));

    struct Caso {
        std::string caminho;
        // Whether the length is known at the start: ao_comecar then gets 300000, otherwise
        // nullopt.
        bool com_total;
    };
    const std::string esperado = srv.ficheiro("corpo.bin");
    // Pins the reference file's size first, because an unreadable one would come back empty and
    // make the comparisons below meaningless.
    ASSERT_EQ(esperado.size(), 300000U);
    for (const Caso& caso :
         {Caso{"/ficheiros/corpo.bin", true}, Caso{"/sem-tamanho/corpo.bin", false},
          Caso{"/relativo/ficheiros/corpo.bin", true},
          Caso{"/redir/confiavel/ficheiros/corpo.bin", true}}) {
        SCOPED_TRACE(caso.caminho);
        const auto d = descarregar(srv.endereco(caso.caminho));
        ASSERT_TRUE(d.resultado) << d.resultado.falha().texto;
        // One start per download, even for the redirected paths: the intermediate answers must not
        // be reported as starts.
        ASSERT_EQ(d.comecos.size(), 1U);
        EXPECT_EQ(d.comecos[0],
                  caso.com_total ? std::optional<std::uint64_t>(esperado.size()) : std::nullopt);
        // The server writes four pieces with pauses between them: progress comes as they arrive.
        EXPECT_GE(d.pedacos.size(), 4U);
        // Each progress call gives the bytes of that piece, not a running total, so the pieces
        // must add up to the whole body.
        std::uint64_t soma = 0;
        for (auto n : d.pedacos) soma += n;
        EXPECT_EQ(soma, esperado.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both 300000-byte bodies.
        EXPECT_TRUE(d.conteudo == esperado) << "the file differs from what was served";
    }
}

// Every refusal leaves no file behind, and fails for its own reason (not, say, because the server
// could not be reached at all).
TEST_F(DescargaHttps, RecusasNaoDeixamFicheiro) {
    struct Caso {
        std::string nome;
        std::string endereco;
        LimitesTransferencia limites;
        std::string motivo;  // part of the failure's text
    };
    // The arguments are bytes, whole-transfer seconds and stall seconds, in that order; the last
    // two are easy to swap.
    auto limites = [](std::uint64_t bytes, std::uint32_t total, std::uint32_t parado) {
        return LimitesTransferencia{
            .bytes = bytes, .segundos_total = total, .segundos_parado = parado};
    };
    // Some cases share an address and differ only in limits, to show which limit fires. On /para,
    // 60 s in all with a 2 s stall must report the stall, while 3 s in all with a 30 s stall must
    // report the total. The two 1000-byte cases cover a length refused from the announcement and
    // one found only by counting.
    const std::vector<Caso> casos{
        {"plain http", srv.endereco("/ficheiros/corpo.bin", "http"), folgados,
         "só se obtêm endereços https"},
        {"untrusted certificate", srv.endereco("/ficheiros/corpo.bin", "estranho"), folgados,
         "certificado"},
        {"redirect to http", srv.endereco("/redir/http/ficheiros/corpo.bin"), folgados,
         "só se obtêm endereços https"},
        {"redirect to an untrusted server", srv.endereco("/redir/estranho/ficheiros/corpo.bin"),
         folgados, "certificado"},
        {"redirect loop", srv.endereco("/ciclo"), folgados, "redirecionamentos demais"},
        {"not found", srv.endereco("/ficheiros/nao-ha.bin"), folgados, "HTTP 404"},
        {"a proxy that wants a login", srv.endereco("/proxy/corpo.bin"), folgados,
         "proxy pede uma autenticação (HTTP 407"},
        {"closed mid-download", srv.endereco("/corta/corpo.bin"), folgados, "acabou depois de"},
        {"stalled", srv.endereco("/para/corpo.bin"), limites(1 << 20, 60, 2), "nada chegou"},
        {"slower than the whole limit", srv.endereco("/para/corpo.bin"), limites(1 << 20, 3, 30),
         "mais de 3 s"},
        {"announced length above the limit", srv.endereco("/ficheiros/corpo.bin"),
         limites(1000, 60, 20), "maior do que 1000"},
        {"unannounced body above the limit", srv.endereco("/sem-tamanho/corpo.bin"),
         limites(1000, 60, 20), "maior do que 1000"},
        {"no time limits", srv.endereco("/ficheiros/corpo.bin"), limites(1 << 20, 0, 0),
         "limites de tempo"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const auto d = descarregar(caso.endereco, caso.limites);
        // Fatal, since falha() is read next and there is no failure to read after a success.
        ASSERT_FALSE(d.resultado);
        EXPECT_NE(d.resultado.falha().texto.find(caso.motivo), std::string::npos)
            << d.resultado.falha().texto;
        EXPECT_FALSE(d.ficheiro_ficou);
    }
}

// The destination must be claimed before the transfer starts, and a refusal must not run the
// clean-up that removes partial files, or the user's earlier file would be lost.
TEST_F(DescargaHttps, FicheiroExistenteNaoEUsadoNemApagado) {
    const auto destino = std::filesystem::path(pasta.caminho()) / "ja-existe.bin";
    std::ofstream(destino, std::ios::binary) << "anterior";
    win32::TransporteWinHttp transporte;
    bool comecou = false;
    const auto r = transporte.descarregar(
        srv.endereco("/ficheiros/corpo.bin"), destino, folgados,
        ObservadorDescarga{.ao_comecar = [&](auto) { comecou = true; }, .ao_progresso = {}});
    EXPECT_FALSE(r);
    EXPECT_FALSE(comecou) << "nothing is fetched for a file that cannot be created";
    EXPECT_EQ(ler(destino), "anterior");
}

TEST_F(DescargaHttps, ObterDevolveODocumentoDentroDosLimites) {
    win32::TransporteWinHttp transporte;
    const auto documento = transporte.obter(srv.endereco("/ficheiros/documento.json"), folgados);
    ASSERT_TRUE(documento) << documento.falha().texto;
    EXPECT_EQ(documento.valor(), R"({"versao":"9.9.9"})");

    // The same size rule for a document held in memory: this path announces no length, so the
    // 4096-byte limit can only be met while the body arrives.
    const auto grande = transporte.obter(
        srv.endereco("/sem-tamanho/corpo.bin"),
        LimitesTransferencia{.bytes = 4096, .segundos_total = 60, .segundos_parado = 20});
    ASSERT_FALSE(grande);
    EXPECT_NE(grande.falha().texto.find("maior do que 4096"), std::string::npos);
    EXPECT_FALSE(transporte.obter(srv.endereco("/ficheiros/documento.json", "estranho"), folgados));
}

// A wait the deadline cuts short runs to the deadline, not a fraction of a millisecond short of it
// (the timeout would be seen before the deadline and reported as a stall), and says so.
TEST(EsperaTransferencia, TheDeadlineRoundsUpAndMarksTheWaitsItBounds) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Caso {
        // Time left until the deadline of the whole transfer; zero or negative once it has passed.
        std::chrono::steady_clock::duration resta;
        // The stall limit, which bounds the wait when the deadline is further away.
        int parado_ms;
        int ms;
        bool pelo_prazo;
    };
    // The shorter bound wins, with the remaining time rounded up to whole milliseconds. 2999.4 ms
    // becomes 3000, below 30000, so the deadline decides; 1998.001 ms becomes 1999, just below
    // 2000. A tie at 2000 counts as a stall, and a deadline reached or past still gives a wait of
    // 1 ms.
    for (const Caso& c : {
             Caso{microseconds(2'999'400), 30'000, 3000, true},
             Caso{microseconds(1), 30'000, 1, true},
             Caso{milliseconds(0), 30'000, 1, true},
             Caso{milliseconds(-5), 30'000, 1, true},  // already past
             Caso{milliseconds(60'000), 2000, 2000, false},
             Caso{milliseconds(2000), 2000, 2000, false},
             Caso{microseconds(1'998'001), 2000, 1999, true},
         }) {
        // Traced in microseconds because some cases are fractions of a millisecond, which a
        // coarser unit would cut off.
        SCOPED_TRACE(std::chrono::duration_cast<microseconds>(c.resta).count());
        const auto e = espera_transferencia(c.resta, c.parado_ms);
        EXPECT_EQ(e.ms, c.ms);
        EXPECT_EQ(e.pelo_prazo, c.pelo_prazo);
    }
}

}  // namespace
}  // namespace ravoqt::win32
