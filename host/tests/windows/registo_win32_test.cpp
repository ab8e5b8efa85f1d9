// The registry service against Wine's real HKEY_CURRENT_USER: values of every type the program
// reads, written with the raw API and read back through the service and the reading rules.
#include "plataforma/windows/registo_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "integracao_registo.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/windows/processos_win32.hpp"
#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {
namespace {

// Relative to HKEY_CURRENT_USER, which the raw calls below name separately.
constexpr const char* raiz_testes = R"(Software\ravoQT-testes)";

class RegistoWin32Test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a key named after itself, for example
        // Software\ravoQT-testes\DeletesAWholeTreeAndValues. Clearing it first removes what an
        // interrupted run left behind. The result is ignored because deleting a key that does not
        // exist counts as a failure.
        caminho_ = std::string(raiz_testes) + "\\" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        (void)registo_.apagar_arvore(caminho_);
    }
    // Only this test's own key: tests may run side by side.
    void TearDown() override { (void)registo_.apagar_arvore(caminho_); }

    // Writes a value with the raw API, bypassing the service.
    void escrever_cru(const wchar_t* nome, DWORD tipo, const void* dados, std::size_t n) {
        // n counts bytes, not characters. RegCreateKeyExW opens the key when it already exists, so
        // repeated calls gather their values in one key. A failed ASSERT leaves only this
        // function, and the calling test carries on.
        HKEY chave = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, largo(caminho_).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &chave, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(chave, nome, 0, tipo, static_cast<const BYTE*>(dados),
                                 static_cast<DWORD>(n)),
                  ERROR_SUCCESS);
        RegCloseKey(chave);
    }

    RegistoWin32 registo_;
    std::string caminho_;
};

// Copies the UTF-16 units as raw bytes, two for each wchar_t on Windows. The length comes from
// size(), so NULs inside the text and at its end are kept.
std::vector<unsigned char> bytes_de(const std::wstring& texto_com_nulos) {
    std::vector<unsigned char> r(texto_com_nulos.size() * 2);
    std::memcpy(r.data(), texto_com_nulos.data(), r.size());
    return r;
}

TEST_F(RegistoWin32Test, EveryValueTypeRoundTripsThroughTheReadingRules) {
    struct Caso {
        const wchar_t* nome;
        DWORD tipo;
        std::vector<unsigned char> dados;
        std::optional<std::string> texto;
        std::optional<std::uint32_t> dword;
    };
    // The strings are built with explicit lengths because construction from a bare pointer would
    // stop at the first NUL. The multi value ends with two, one for its last string and one for
    // the list, and reads as lines joined by a newline. Numbers follow their type's byte order: 04
    // 03 02 01 is 0x01020304 as a DWORD, while 00 00 00 01 is 1 as big-endian. The binary row has
    // the same bytes as the first DWORD but yields no number, so the type decides and not the
    // size.
    const std::vector<Caso> casos = {
        {L"sz", REG_SZ, bytes_de(std::wstring(L"XQ ação\0", 8)), "XQ ação", std::nullopt},
        // Trailing NULs are dropped, however many.
        {L"sz_nulos", REG_SZ, bytes_de(std::wstring(L"Z\0\0\0", 4)), "Z", std::nullopt},
        // Not expanded: the text as stored.
        {L"expand", REG_EXPAND_SZ, bytes_de(std::wstring(L"%TEMP%\\x\0", 9)), "%TEMP%\\x",
         std::nullopt},
        {L"multi", REG_MULTI_SZ, bytes_de(std::wstring(L"XQ\0Z\0\0", 6)), "XQ\nZ", std::nullopt},
        {L"dword", REG_DWORD, {0x01, 0x00, 0x00, 0x00}, std::nullopt, 1U},
        {L"dword_grande", REG_DWORD, {0x04, 0x03, 0x02, 0x01}, std::nullopt, 0x01020304U},
        {L"big_endian", REG_DWORD_BIG_ENDIAN, {0x00, 0x00, 0x00, 0x01}, std::nullopt, 1U},
        {L"binario", REG_BINARY, {0x01, 0x00, 0x00, 0x00}, std::nullopt, std::nullopt},
        {L"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, std::nullopt},
        // A DWORD of the wrong size is unreadable.
        {L"dword_curto", REG_DWORD, {0x01, 0x00}, std::nullopt, std::nullopt},
    };
    for (const auto& caso : casos) {
        escrever_cru(caso.nome, caso.tipo, caso.dados.data(), caso.dados.size());
    }
    auto chave = registo_.abrir_chave(caminho_, AcessoRegisto::leitura);
    ASSERT_TRUE(chave.ok()) << chave.falha().texto;
    for (const auto& caso : casos) {
        SCOPED_TRACE(estreito(caso.nome));
        const auto valor = chave.valor()->ler(estreito(caso.nome));
        // Every row must be found, even those that yield neither text nor number: ler returns the
        // stored type and bytes untouched, and interpreting them is left to texto_de_valor and
        // dword_de_valor.
        ASSERT_TRUE(valor.has_value());
        EXPECT_EQ(static_cast<DWORD>(valor->tipo), caso.tipo);
        EXPECT_EQ(valor->dados, caso.dados);
        EXPECT_EQ(texto_de_valor(*valor), caso.texto);
        EXPECT_EQ(dword_de_valor(*valor), caso.dword);
    }
    // A missing value is an empty optional, which keeps it apart from one that exists but cannot
    // be interpreted.
    EXPECT_FALSE(chave.valor()->ler("nao_existe").has_value());
}

TEST_F(RegistoWin32Test, WritesTextAndDwordAsTheSystemReadsThem) {
    auto chave = registo_.criar_chave(caminho_);
    ASSERT_TRUE(chave.ok()) << chave.falha().texto;
    // An empty name addresses the key's default value, which the raw API reads back below through
    // a null name.
    ASSERT_TRUE(chave.valor()->escrever_texto("", "Abrir no ravoQT").ok());
    ASSERT_TRUE(chave.valor()->escrever_texto("Icon", "\"C:\\Programas\\ação.exe\",0").ok());
    ASSERT_TRUE(chave.valor()->escrever_dword("TirouWinZ", 1).ok());

    wchar_t texto[128] = {};
    DWORD tamanho = sizeof texto;
    DWORD tipo = 0;
    // The size goes in as the buffer's capacity in bytes and comes out as the bytes used. It
    // therefore has to be reset before each further call, or the next value would be limited to
    // the length of this one.
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, largo(caminho_).c_str(), L"Icon", RRF_RT_ANY, &tipo,
                           texto, &tamanho),
              ERROR_SUCCESS);
    EXPECT_EQ(tipo, static_cast<DWORD>(REG_SZ));
    // The accented letters are given as code points U+00E7 and U+00E3, so this checks that the
    // UTF-8 passed in was converted and not stored byte by byte.
    EXPECT_EQ(std::wstring(texto), L"\"C:\\Programas\\a\u00e7\u00e3o.exe\",0");
    // The stored data ends with exactly one NUL.
    EXPECT_EQ(tamanho, (std::wstring(texto).size() + 1) * sizeof(wchar_t));

    tamanho = sizeof texto;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, largo(caminho_).c_str(), nullptr, RRF_RT_REG_SZ,
                           nullptr, texto, &tamanho),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(texto), L"Abrir no ravoQT");

    // RRF_RT_REG_DWORD makes the call fail for any other type, so this confirms the stored type as
    // well as the number.
    DWORD numero = 0;
    tamanho = sizeof numero;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, largo(caminho_).c_str(), L"TirouWinZ",
                           RRF_RT_REG_DWORD, nullptr, &numero, &tamanho),
              ERROR_SUCCESS);
    EXPECT_EQ(numero, 1U);
}

TEST_F(RegistoWin32Test, ReadsValuesLargerThanItsFirstBuffer) {
    const std::wstring longo(5000, L'x');
    // With its NUL the text takes 5001 * 2 = 10002 bytes; a read that stopped at a smaller buffer
    // would return it cut short or not at all.
    escrever_cru(L"longo", REG_SZ, longo.c_str(), (longo.size() + 1) * sizeof(wchar_t));
    auto chave = registo_.abrir_chave(caminho_, AcessoRegisto::leitura);
    ASSERT_TRUE(chave.ok());
    const auto valor = chave.valor()->ler("longo");
    ASSERT_TRUE(valor.has_value());
    EXPECT_EQ(texto_de_valor(*valor), std::string(5000, 'x'));
}

TEST_F(RegistoWin32Test, FailuresCarryTheSystemCode) {
    // SetUp removed the test's key, so no part of this path below the root exists. 2 is
    // ERROR_FILE_NOT_FOUND.
    const auto ausente = registo_.abrir_chave(caminho_ + R"(\nao\existe)", AcessoRegisto::leitura);
    ASSERT_FALSE(ausente.ok());
    EXPECT_NE(ausente.falha().texto.find("(os error 2)"), std::string::npos)
        << ausente.falha().texto;

    // The key has to exist first, so that the refusal below comes from the access asked for and
    // not from a missing key. 5 is ERROR_ACCESS_DENIED.
    ASSERT_TRUE(registo_.criar_chave(caminho_).ok());
    auto leitura = registo_.abrir_chave(caminho_, AcessoRegisto::leitura);
    ASSERT_TRUE(leitura.ok());
    // Opened for reading only: writing is refused by the system.
    const auto escrita = leitura.valor()->escrever_texto("x", "y");
    ASSERT_FALSE(escrita.ok());
    EXPECT_NE(escrita.falha().texto.find("(os error 5)"), std::string::npos)
        << escrita.falha().texto;

    // The value is absent and the key is open only for reading; either is enough to fail, so no
    // particular code is expected.
    const auto apagar = leitura.valor()->apagar_valor("nao_existe");
    EXPECT_FALSE(apagar.ok());
}

TEST_F(RegistoWin32Test, DeletesAWholeTreeAndValues) {
    // One call creates the whole chain, so a already has a subkey when it is deleted further down.
    ASSERT_TRUE(registo_.criar_chave(caminho_ + R"(\a\b\command)").ok());
    {
        // Two objects are open on the same key: the value is deleted through the second, and the
        // first must see it gone. The block ends their lifetime before the tree is deleted.
        auto chave = registo_.criar_chave(caminho_ + R"(\a)");
        ASSERT_TRUE(chave.ok());
        ASSERT_TRUE(chave.valor()->escrever_texto("v", "1").ok());
        auto escrita = registo_.abrir_chave(caminho_ + R"(\a)", AcessoRegisto::escrita);
        ASSERT_TRUE(escrita.ok());
        EXPECT_TRUE(escrita.valor()->apagar_valor("v").ok());
        EXPECT_FALSE(chave.valor()->ler("v").has_value());
    }
    // Deleting a must take b and command with it but leave the parent key. A second attempt fails
    // because nothing is left. An empty path would stand for the whole of HKEY_CURRENT_USER, so it
    // has to be refused.
    EXPECT_TRUE(registo_.apagar_arvore(caminho_ + R"(\a)").ok());
    EXPECT_FALSE(registo_.abrir_chave(caminho_ + R"(\a)", AcessoRegisto::leitura).ok());
    EXPECT_TRUE(registo_.abrir_chave(caminho_, AcessoRegisto::leitura).ok());
    EXPECT_FALSE(registo_.apagar_arvore(caminho_ + R"(\a)").ok());
    EXPECT_FALSE(registo_.apagar_arvore("").ok());
}

// The Explorer integration on the real registry: what it writes is what Explorer reads, and its
// removal gives back exactly what was there.
TEST(IntegracaoRegistoWin32, InstallsAndRemovesOnTheRealRegistry) {
    RegistoWin32 registo;
    ProcessosWin32 processos;
    IntegracaoRegisto integracao(registo, processos, relogio_do_sistema());
    // These are the real keys of the current user and not a private test key, so leftovers are
    // cleared to give a known start.
    for (const auto& menu : chaves_menu) (void)registo.apagar_arvore(menu.caminho);
    (void)registo.apagar_arvore(chave_propria);
    // A value that is already there shows that installing adds to it and that removing restores
    // it, rather than writing or deleting the whole value.
    ASSERT_TRUE(registo.criar_chave(chave_avancado)
                    .valor()
                    ->escrever_texto(valor_teclas_desligadas, "XQ")
                    .ok());

    ASSERT_TRUE(integracao.instalar_integracao().ok());
    EXPECT_TRUE(integracao.esta_registado());
    const std::wstring exe = largo(processos.caminho_executavel());
    // Reads with the raw API, so a mistake made alike in the service's writing and reading cannot
    // hide. A null name means the default value, and a missing value or one of another type gives
    // an empty optional.
    const auto ler = [](const wchar_t* chave, const wchar_t* nome) {
        wchar_t texto[2048] = {};
        DWORD tamanho = sizeof texto;
        const LSTATUS s =
            RegGetValueW(HKEY_CURRENT_USER, chave, nome, RRF_RT_REG_SZ, nullptr, texto, &tamanho);
        return s == ERROR_SUCCESS ? std::optional<std::wstring>(texto) : std::nullopt;
    };
    EXPECT_EQ(ler(L"Software\\Classes\\Directory\\shell\\ravoQT", nullptr), L"Abrir no ravoQT");
    EXPECT_EQ(ler(L"Software\\Classes\\Directory\\shell\\ravoQT", L"Icon"), L"\"" + exe + L"\",0");
    EXPECT_EQ(ler(L"Software\\Classes\\*\\shell\\ravoQT", L"MultiSelectModel"), L"Player");
    // %V is stored literally between quotes, for Explorer to fill in when the command runs, so a
    // folder with spaces stays one argument.
    EXPECT_EQ(ler(L"Software\\Classes\\Directory\\Background\\shell\\ravoQT\\command", nullptr),
              L"\"" + exe + L"\" \"%V\"");
    EXPECT_EQ(ler(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"ravoQT"),
              L"\"" + exe + L"\" --fundo");
    // The letter Z is appended to the XQ set above.
    EXPECT_EQ(ler(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                  L"DisabledHotkeys"),
              L"XQZ");
    // The program's own key holds the number 1 after Z was added; the whole key has to be gone
    // again after removal.
    DWORD marcador = 0;
    DWORD tamanho = sizeof marcador;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\ravoQT", L"TirouWinZ", RRF_RT_REG_DWORD,
                           nullptr, &marcador, &tamanho),
              ERROR_SUCCESS);
    EXPECT_EQ(marcador, 1U);

    // Nothing is returned, so the effects are checked one by one: the menus, the start-up entry,
    // the disabled keys and the program's own key.
    integracao.remover_integracao();
    EXPECT_FALSE(integracao.esta_registado());
    for (const auto& menu : chaves_menu) {
        EXPECT_FALSE(registo.abrir_chave(menu.caminho, AcessoRegisto::leitura).ok());
    }
    EXPECT_FALSE(ler(L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"ravoQT").has_value());
    // Only the added letter goes; XQ was there before the installation and must survive it.
    EXPECT_EQ(ler(L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                  L"DisabledHotkeys"),
              L"XQ");
    // The last step after this check deletes the value the test itself had written, since the
    // integration rightly leaves it in place.
    EXPECT_FALSE(registo.abrir_chave(chave_propria, AcessoRegisto::leitura).ok());
    (void)registo.abrir_chave(chave_avancado, AcessoRegisto::leitura_escrita)
        .valor()
        ->apagar_valor(valor_teclas_desligadas);
}

}  // namespace
}  // namespace ravoqt::win32
