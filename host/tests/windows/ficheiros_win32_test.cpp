// File metadata, enumeration, reading and lower-casing on Windows, against real files in Wine.
#include "plataforma/windows/ficheiros_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "listagem.hpp"
#include "plataforma/ficheiros.hpp"
#include "plataforma/texto.hpp"
#include "plataforma/windows/sistema_win32.hpp"
#include "processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

using testes::PastaTemporaria;

// 1970-01-01T00:00:00Z in 100-ns ticks since 1601-01-01.
constexpr std::int64_t epoca = 116444736000000000;

// Makes a file of exactly the given size, filled with 'x'; CREATE_ALWAYS empties one that already
// exists. The share mode is 0, so nothing else can open the path until this handle is closed, and
// the tests reopen it straight afterwards. An ASSERT here returns from the helper, not from the
// test that called it.
void criar_ficheiro(const std::wstring& caminho, std::size_t bytes) {
    const Pega f(
        CreateFileW(caminho.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f.valida()) << texto_do_erro(GetLastError());
    const std::string dados(bytes, 'x');
    DWORD escritos = 0;
    // With zero bytes the write is skipped and escritos keeps its 0, so the check below holds for
    // an empty file too. A failed or short write shows up as a count that differs from bytes.
    if (bytes > 0) WriteFile(f.get(), dados.data(), static_cast<DWORD>(bytes), &escritos, nullptr);
    ASSERT_EQ(escritos, bytes);
}

// Sets the creation and write times, given in ticks since 1601, on a path that must already exist.
// The null argument to SetFileTime leaves the last access time as it was.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder as well as a file.
void por_tempos(const std::wstring& caminho, std::int64_t criado, std::int64_t modificado) {
    const Pega f(CreateFileW(caminho.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(f.valida());
    // FILETIME holds the 64-bit count as two halves, low one first: epoca, 0x019DB1DED53E8000,
    // becomes {0xD53E8000, 0x019DB1DE}.
    const auto ft = [](std::int64_t t) {
        return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(t >> 32)};
    };
    const FILETIME c = ft(criado);
    const FILETIME m = ft(modificado);
    ASSERT_NE(SetFileTime(f.get(), &c, nullptr, &m), 0);
}

TEST(FicheirosWin32, ReadsSizesFoldersAndTimesAtFullPrecision) {
    const PastaTemporaria pasta;
    // The accent and the capital extension are deliberate: the name must come back unchanged while
    // the extension comes back in lower case.
    const std::wstring ficheiro = pasta.caminho() + L"\\Relatório.XLSX";
    criar_ficheiro(ficheiro, 70000);
    // 2023-05-03T21:42:01.2345678Z, to the tick.
    const std::int64_t modificado = 133276237212345678;
    por_tempos(ficheiro, epoca + 15000, modificado);

    const auto meta = ler_metadados(estreito(ficheiro));
    ASSERT_TRUE(meta.has_value());
    EXPECT_FALSE(meta->e_pasta);
    EXPECT_EQ(meta->bytes, 70000U);
    // The metadata keeps raw 1601-based ticks, so no digit may be lost here; the item below holds
    // milliseconds since 1970 instead.
    EXPECT_EQ(meta->modificado_ticks, modificado);

    const auto item = item_de_caminho(estreito(ficheiro));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->nome, "Relatório.XLSX");
    EXPECT_EQ(item->pasta, pasta.utf8());
    EXPECT_EQ(item->extensao, "xlsx");
    EXPECT_EQ(item->bytes, 70000U);
    // 133276237212345678 - 116444736000000000 = 16831501212345678 ticks; at 10000 ticks per
    // millisecond that is 1683150121234.5678, and the fraction is dropped.
    EXPECT_EQ(item->modificado, 1683150121234.0);

    const auto da_pasta = ler_metadados(pasta.utf8());
    ASSERT_TRUE(da_pasta.has_value());
    EXPECT_TRUE(da_pasta->e_pasta);
    EXPECT_FALSE(ler_metadados(pasta.utf8() + "\\nao-existe").has_value());
    // The same file through a relative path with a "..".
    wchar_t antes[MAX_PATH] = {};
    // The current directory belongs to the whole process, so it is put back before the ASSERT
    // below, which would leave the test at once on failure.
    GetCurrentDirectoryW(MAX_PATH, antes);
    SetCurrentDirectoryW(pasta.caminho().c_str());
    const auto relativo = ler_metadados(
        "..\\" + estreito(pasta.caminho().substr(pasta.caminho().find_last_of(L'\\') + 1)) +
        "\\Relatório.XLSX");
    SetCurrentDirectoryW(antes);
    ASSERT_TRUE(relativo.has_value());
    EXPECT_EQ(relativo->bytes, 70000U);
}

TEST(FicheirosWin32, ListsARealFolderWithItsMetadata) {
    const PastaTemporaria pasta;
    const std::wstring p = pasta.caminho();
    ASSERT_NE(CreateDirectoryW((p + L"\\arquivo.2023").c_str(), nullptr), 0);
    criar_ficheiro(p + L"\\vazio", 0);
    criar_ficheiro(p + L"\\a.tar.gz", 5);
    criar_ficheiro(p + L"\\.gitignore", 1);
    criar_ficheiro(p + L"\\arquivo.2023\\dentro.csv", 3);
    // Wine cannot set a creation time on Linux file systems: only the write time is set here.
    por_tempos(p + L"\\a.tar.gz", epoca + 15000, epoca + 15000);
    // Ten ticks are one microsecond, so this time falls just short of 1970.
    por_tempos(p + L"\\vazio", epoca - 10, epoca - 10);

    const EntradaFicheiros lista = listar({pasta.utf8()}, false);
    EXPECT_EQ(lista.pastas, std::vector<std::string>{pasta.utf8()});
    EXPECT_FALSE(lista.cortado);
    ASSERT_EQ(lista.itens.size(), 4U);
    std::vector<std::string> nomes;
    for (const auto& item : lista.itens) nomes.push_back(item.nome);
    // The order in which the folder is enumerated is not part of what is checked, so the names are
    // sorted before comparing.
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{".gitignore", "a.tar.gz", "arquivo.2023", "vazio"}));
    for (const auto& item : lista.itens) {
        SCOPED_TRACE(item.nome);
        EXPECT_EQ(item.caminho, pasta.utf8() + "\\" + item.nome);
        EXPECT_EQ(item.pasta, pasta.utf8());
        if (item.nome == "arquivo.2023") {
            EXPECT_TRUE(item.e_pasta);
            // A folder has no size at all, unlike the empty file further down, whose size is
            // present and equal to 0.
            EXPECT_FALSE(item.bytes.has_value());
            EXPECT_EQ(item.extensao, "2023");
        } else if (item.nome == "a.tar.gz") {
            EXPECT_EQ(item.bytes, 5U);
            EXPECT_EQ(item.extensao, "gz");
            // 1.5 ms after 1970 is 1.
            EXPECT_EQ(item.modificado, 1.0);
        } else if (item.nome == "vazio") {
            EXPECT_EQ(item.bytes, 0U);
            EXPECT_EQ(item.extensao, "");
            // Before 1970 is unknown.
            EXPECT_FALSE(item.modificado.has_value());
        } else {
            EXPECT_EQ(item.extensao, "");
        }
    }
    // The deep listing adds the one nested file to the four entries above. It must come last
    // wherever its folder stood among them, so the top level is listed in full before the folder's
    // content.
    const EntradaFicheiros funda = listar({pasta.utf8()}, true);
    ASSERT_EQ(funda.itens.size(), 5U);
    EXPECT_EQ(funda.itens.back().nome, "dentro.csv");
}

TEST(FicheirosWin32, PathsLongerThanMaxPathWork) {
    const PastaTemporaria pasta;
    std::wstring funda = pasta.caminho();
    for (int i = 0; i < 6; ++i) {
        funda += L"\\" + std::wstring(60, static_cast<wchar_t>(L'a' + i));
        ASSERT_NE(CreateDirectoryW((L"\\\\?\\" + funda).c_str(), nullptr), 0);
    }
    ASSERT_GT(funda.size(), 300U);
    criar_ficheiro(L"\\\\?\\" + funda + L"\\longe.txt", 12);
    // This path goes in without the prefix, so the functions under test have to cope with the
    // length themselves.
    const std::string caminho = estreito(funda) + "\\longe.txt";

    const auto meta = ler_metadados(caminho);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->bytes, 12U);
    std::vector<std::string> nomes;
    // Returning true asks for the next entry. The exact comparison below also shows that "." and
    // ".." are not handed to the callback.
    EXPECT_TRUE(enumerar_pasta(estreito(funda), [&](std::string_view n) {
        nomes.emplace_back(n);
        return true;
    }));
    EXPECT_EQ(nomes, std::vector<std::string>{"longe.txt"});
    const auto lido = ler_ficheiro_inteiro(caminho, maximo_ler_ficheiro);
    ASSERT_TRUE(std::holds_alternative<std::vector<unsigned char>>(lido));
    EXPECT_EQ(std::get<std::vector<unsigned char>>(lido).size(), 12U);
}

TEST(FicheirosWin32, ADriveRootIsAFolderNamedByItsWholePath) {
    const auto raiz = item_de_caminho("C:\\");
    ASSERT_TRUE(raiz.has_value());
    EXPECT_TRUE(raiz->e_pasta);
    EXPECT_EQ(raiz->nome, "C:\\");
    EXPECT_EQ(raiz->pasta, "");
    // The callback stops at the first entry by returning false, and enumerar_pasta must still
    // return true: stopping early is not a failure.
    bool alguma = false;
    EXPECT_TRUE(enumerar_pasta("C:\\", [&](std::string_view) {
        alguma = true;
        return false;
    }));
    EXPECT_TRUE(alguma);
}

TEST(FicheirosWin32, TheLongFormIsMadeFromTheCleanAbsolutePath) {
    // Windows does not normalise paths that start with \\?\, so it must be done beforehand: "."
    // goes, "b\.." cancels out and "/" turns into "\".
    EXPECT_EQ(caminho_longo("C:\\a\\.\\b\\..\\c/d"), L"\\\\?\\C:\\a\\c\\d");
    // A network path swaps its two leading backslashes for \\?\UNC\, while a path that already has
    // the prefix, as in the next check, does not get a second one.
    EXPECT_EQ(caminho_longo("\\\\servidor\\partilha\\x"), L"\\\\?\\UNC\\servidor\\partilha\\x");
    EXPECT_EQ(caminho_longo("\\\\?\\C:\\já\\longo"), L"\\\\?\\C:\\j\u00e1\\longo");
}

TEST(FicheirosWin32, ReadsWholeFilesSharedWithWritersAndReportsErrors) {
    const PastaTemporaria pasta;
    const std::wstring ficheiro = pasta.caminho() + L"\\dados.csv";
    criar_ficheiro(ficheiro, 3 << 20);
    // Another program holds it open for writing: reading still works.
    const Pega escritor(CreateFileW(ficheiro.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(escritor.valida());
    const auto lido = ler_ficheiro_inteiro(estreito(ficheiro), maximo_ler_ficheiro);
    ASSERT_TRUE(std::holds_alternative<std::vector<unsigned char>>(lido));
    EXPECT_EQ(std::get<std::vector<unsigned char>>(lido).size(), 3U << 20U);

    // The error text is the path, a system message and the code, 2 being ERROR_FILE_NOT_FOUND. The
    // message in the middle can vary with the system, so just the two ends are compared.
    const auto falta = ler_ficheiro(pasta.utf8() + "\\falta.csv");
    ASSERT_TRUE(std::holds_alternative<std::string>(falta));
    const std::string& texto = std::get<std::string>(falta);
    EXPECT_TRUE(texto.starts_with(pasta.utf8() + "\\falta.csv: ")) << texto;
    EXPECT_TRUE(texto.ends_with("(os error 2)")) << texto;
}

// Links made on the Linux side by the test's fixture (Wine shows them as the files they point
// to): followed, and left out when their target is missing.
TEST(FicheirosWin32, LinksAreFollowedAndBrokenOnesLeftOut) {
    const char* unix = std::getenv("RAVOQT_PASTA_LIGACOES");
    ASSERT_NE(unix, nullptr) << "the ctest fixture sets RAVOQT_PASTA_LIGACOES";
    // Wine maps Z: to the Unix root, so /tmp/x becomes Z:\tmp\x once the slashes are turned.
    std::string pasta = std::string("Z:") + unix;
    std::replace(pasta.begin(), pasta.end(), '/', '\\');

    const auto para_ficheiro = item_de_caminho(pasta + "\\ligacao-ficheiro.txt");
    ASSERT_TRUE(para_ficheiro.has_value());
    EXPECT_FALSE(para_ficheiro->e_pasta);
    EXPECT_EQ(para_ficheiro->bytes, 7U);
    const auto para_pasta = item_de_caminho(pasta + "\\ligacao-pasta");
    ASSERT_TRUE(para_pasta.has_value());
    EXPECT_TRUE(para_pasta->e_pasta);
    EXPECT_FALSE(item_de_caminho(pasta + "\\ligacao-partida").has_value());

    const EntradaFicheiros lista = listar({pasta}, true);
    std::vector<std::string> nomes;
    for (const auto& item : lista.itens) nomes.push_back(item.nome);
    // Sorting keeps duplicates, and no-alvo.txt is expected twice: once under the real folder and
    // once through the link to it.
    std::sort(nomes.begin(), nomes.end());
    // The broken link is missing; the linked folder's content is walked.
    EXPECT_EQ(nomes, (std::vector<std::string>{"alvo", "alvo.txt", "ligacao-ficheiro.txt",
                                               "ligacao-pasta", "no-alvo.txt", "no-alvo.txt"}));
}

TEST(FicheirosWin32, LowerCasesWithTheInvariantMapping) {
    struct Caso {
        std::string de;
        std::string para;
    };
    // "I" must give a plain "i", where Turkish rules would give a dotless one. Accented Latin and
    // Greek letters show that the mapping goes beyond ASCII.
    const std::vector<Caso> casos = {
        {"XLSX", "xlsx"},
        {"RELATÓRIO.ÇÃO", "relatório.ção"},
        {"ΑΒΓ Ω", "αβγ ω"},
        {"ÀÉÎÕÜ", "àéîõü"},
        {"I", "i"},
        {"já minúsculas", "já minúsculas"},
        // Invalid UTF-8 becomes U+FFFD.
        {"A\xff", "a\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& caso : casos) EXPECT_EQ(minusculas(caso.de), caso.para) << caso.de;
}

}  // namespace
}  // namespace ravoqt::win32
