// The system facts the core asks of Windows: the path style, the state folder (and so the log),
// and the UTF-8/UTF-16 conversions at the boundary.
#include "plataforma/windows/sistema_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "caminhos.hpp"
#include "log.hpp"
#include "plataforma/sistema.hpp"
#include "processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

// Sets LOCALAPPDATA for the test and puts the old value back after.
class LocalAppData {
  public:
    explicit LocalAppData(const wchar_t* valor) {
        wchar_t antigo[32768] = {};
        const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", antigo, 32768);
        if (n > 0) antigo_ = std::wstring(antigo, n);
        SetEnvironmentVariableW(L"LOCALAPPDATA", valor);
    }
    LocalAppData(const LocalAppData&) = delete;
    LocalAppData& operator=(const LocalAppData&) = delete;
    LocalAppData(LocalAppData&&) = delete;
    LocalAppData& operator=(LocalAppData&&) = delete;
    ~LocalAppData() {
        SetEnvironmentVariableW(L"LOCALAPPDATA", antigo_ ? antigo_->c_str() : nullptr);
    }

  private:
    std::optional<std::wstring> antigo_;
};

std::string ler_tudo(const std::filesystem::path& ficheiro) {
    std::ifstream f(ficheiro, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(SistemaWin32, PathsFollowTheWindowsRules) {
    EXPECT_EQ(estilo_nativo(), EstiloCaminho::windows);
    EXPECT_EQ(nome_de("C:\\Dados\\Relatório.xlsx"), "Relatório.xlsx");
    EXPECT_EQ(pasta_de("C:\\Dados\\Relatório.xlsx"), "C:\\Dados");
}

TEST(SistemaWin32, EnvironmentVariablesAreReadWideAndWhole) {
    const wchar_t* nome = L"RAVOQT_TESTE_VARIAVEL";
    // Longer than MAX_PATH, with letters outside every ANSI code page.
    std::wstring longo;
    for (int i = 0; i < 400; ++i) longo += L"Jos\u00e9\u65e5";
    struct Caso {
        const wchar_t* valor;  // nullptr: unset
        std::wstring lido;
    };
    for (const Caso& caso : {Caso{longo.c_str(), longo}, Caso{L"C:\\a", L"C:\\a"}, Caso{L"", L""},
                             Caso{nullptr, L""}}) {
        ASSERT_NE(SetEnvironmentVariableW(nome, caso.valor), 0);
        EXPECT_EQ(variavel_de_ambiente(nome), caso.lido) << estreito(caso.lido);
    }
}

TEST(SistemaWin32, TheLogGoesToLocalAppDataEvenWithAUserNameOutsideTheCodePage) {
    const testes::PastaTemporaria temporaria;
    // Japanese and Portuguese letters: no single ANSI code page holds both.
    const std::wstring base = temporaria.caminho() + L"\\Jos\u00e9 \u65e5\u672c";
    ASSERT_NE(CreateDirectoryW(base.c_str(), nullptr), 0);
    const LocalAppData variavel(base.c_str());

    EXPECT_EQ(pasta_de_estado(), std::filesystem::path(base));
    EXPECT_EQ(caminho_do_log(), std::filesystem::path(base) / "ravoQT" / "ravoqt.log");
    // Without the folder "ravoQT" the line is lost, and nothing is created.
    escrever_log("perdida");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(base) / "ravoQT"));

    ASSERT_NE(CreateDirectoryW((base + L"\\ravoQT").c_str(), nullptr), 0);
    escrever_log("atalho Ctrl+Shift+Alt+C ocupado: já");
    escrever_log("segunda");
    const std::string conteudo = ler_tudo(std::filesystem::path(base) / "ravoQT" / "ravoqt.log");
    const std::size_t espaco = conteudo.find(' ');
    ASSERT_NE(espaco, std::string::npos);
    const long long segundos = std::stoll(conteudo.substr(0, espaco));
    EXPECT_GT(segundos, 1700000000);
    EXPECT_EQ(conteudo.substr(espaco + 1, conteudo.find('\n') - espaco),
              "atalho Ctrl+Shift+Alt+C ocupado: já\n");
    EXPECT_TRUE(conteudo.ends_with(" segunda\n"));
    EXPECT_EQ(conteudo.find('\r'), std::string::npos);
}

TEST(SistemaWin32, WithoutLocalAppDataNothingIsLogged) {
    const LocalAppData variavel(nullptr);
    EXPECT_FALSE(pasta_de_estado().has_value());
    EXPECT_FALSE(caminho_do_log().has_value());
    escrever_log("nada");
}

TEST(SistemaWin32, ConvertsAtTheBoundaryReplacingWhatCannotBeConverted) {
    EXPECT_EQ(largo("ação €"), L"a\u00e7\u00e3o \u20ac");
    EXPECT_EQ(estreito(L"a\u00e7\u00e3o \u20ac"), "ação €");
    EXPECT_EQ(estreito(L"\U0001F600"), "\xF0\x9F\x98\x80");
    // Unpaired surrogates, alone, inside or last: U+FFFD each, the rest kept.
    const wchar_t alta = static_cast<wchar_t>(0xD800);
    const wchar_t baixa = static_cast<wchar_t>(0xDC00);
    EXPECT_EQ(estreito(std::wstring(L"x") + baixa + L"y"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(estreito(std::wstring(L"x") + alta), "x\xEF\xBF\xBD");
    EXPECT_EQ(estreito(std::wstring(1, alta)), "\xEF\xBF\xBD");
    // Invalid UTF-8: a stray byte, a sequence cut short, a surrogate encoded in UTF-8.
    EXPECT_EQ(largo("a\xff"), std::wstring(L"a\uFFFD"));
    EXPECT_EQ(largo("a\xE2\x82"), std::wstring(L"a\uFFFD"));
    const std::wstring cesu = largo("\xED\xA0\x80z");
    ASSERT_GE(cesu.size(), 2U);
    EXPECT_EQ(cesu.substr(0, cesu.size() - 1), std::wstring(cesu.size() - 1, L'\uFFFD'));
    EXPECT_EQ(cesu.back(), L'z');
    EXPECT_EQ(largo(""), L"");
    EXPECT_TRUE(texto_do_erro(ERROR_FILE_NOT_FOUND).ends_with(" (os error 2)"));
}

}  // namespace
}  // namespace ravoqt::win32
