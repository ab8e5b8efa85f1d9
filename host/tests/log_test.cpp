/*
 * Checks the log writer through the files it leaves behind: the line format, when the old content
 * is dropped, and the path worked out from the environment. The tests that write use a temporary
 * folder and compare the bytes read back from it. Where the path is not passed in,
 * VariavelAmbiente points XDG_STATE_HOME or HOME elsewhere for the length of a scope.
 */
#include "log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pasta_temporaria.hpp"

namespace ravoqt {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

std::string conteudo(const std::filesystem::path& f) {
    std::ifstream entrada(f, std::ios::binary);
    std::stringstream s;
    s << entrada.rdbuf();
    return s.str();
}

using teste::VariavelAmbiente;

TEST(EscreverLog, OneLinePerMessageWithWholeSeconds) {
    teste::PastaTemporaria t;
    const std::filesystem::path f = t.caminho("ravoqt.log");
    // The time is 1700000000.999 s and the line must say 1700000000: the fraction is cut, not
    // rounded.
    escrever_log_em(f, "atalho: frente=1 nossa=None",
                    system_clock::time_point(seconds(1700000000)) + std::chrono::milliseconds(999));
    // A time before 1970 (-5 s) is written as 0, and a newline inside the message goes through
    // unescaped.
    escrever_log_em(f, "duas\nlinhas", system_clock::time_point(seconds(-5)));
    EXPECT_EQ(conteudo(f), "1700000000 atalho: frente=1 nossa=None\n0 duas\nlinhas\n");
}

TEST(EscreverLog, ReplacedOnlyWhenLargerThanTheLimit) {
    teste::PastaTemporaria t;
    const std::filesystem::path f = t.caminho("ravoqt.log");
    const auto agora = system_clock::time_point(seconds(7));

    // A file of exactly the limit is still appended to: "7 a\n" adds 4 bytes.
    std::ofstream(f, std::ios::binary) << std::string(limite_do_log, 'x');
    escrever_log_em(f, "a", agora);
    EXPECT_EQ(std::filesystem::file_size(f), limite_do_log + 4);

    // Now the file is 4 bytes over the limit, so this write starts it afresh and only its own line
    // remains.
    escrever_log_em(f, "b", agora);
    EXPECT_EQ(conteudo(f), "7 b\n");
}

TEST(EscreverLog, NeverCreatesTheFolder) {
    teste::PastaTemporaria t;
    escrever_log_em(t.caminho("ravoQT/ravoqt.log"), "perdida", system_clock::now());
    EXPECT_FALSE(std::filesystem::exists(t.caminho("ravoQT")));

    const VariavelAmbiente estado("XDG_STATE_HOME", t.caminho().c_str());
    escrever_log("perdida");
    EXPECT_FALSE(std::filesystem::exists(t.caminho("ravoQT")));

    t.pasta("ravoQT");
    escrever_log("guardada");
    EXPECT_NE(conteudo(t.caminho("ravoQT/ravoqt.log")).find(" guardada\n"), std::string::npos);
}

TEST(CaminhoDoLog, StateFolderOfTheUser) {
    {
        const VariavelAmbiente estado("XDG_STATE_HOME", "/estado");
        EXPECT_EQ(caminho_do_log(), std::filesystem::path("/estado/ravoQT/ravoqt.log"));
    }
    const VariavelAmbiente casa("HOME", "/casa/eu");
    // Unset, empty and relative values must all fall back to HOME.
    for (const char* invalido : {static_cast<const char*>(nullptr), "", "relativo"}) {
        const VariavelAmbiente estado("XDG_STATE_HOME", invalido);
        EXPECT_EQ(caminho_do_log(),
                  std::filesystem::path("/casa/eu/.local/state/ravoQT/ravoqt.log"));
    }
    const VariavelAmbiente sem_estado("XDG_STATE_HOME", nullptr);
    const VariavelAmbiente sem_casa("HOME", nullptr);
    EXPECT_EQ(caminho_do_log(), std::nullopt);
    escrever_log("sem sítio: nada acontece");
}

}  // namespace
}  // namespace ravoqt
