/*
 * Checks how paths are split and joined purely as text, with the style passed in, so Windows and
 * Linux rules can both be tested on either system. nome_de, pasta_de and extensao_de are compared
 * together on one table per style, followed by e_relativo and juntar.
 */
#include "caminhos.hpp"

#include <gtest/gtest.h>

namespace ravoqt {
namespace {

// The path given, then the name, folder and extension expected from it; an empty string means
// there is none.
struct CasoCaminho {
    const char* caminho;
    const char* nome;
    const char* pasta;
    const char* extensao;
};

// Each path goes through the three functions, and the path is printed on failure since the rows
// have no names.
void verificar(EstiloCaminho estilo, std::initializer_list<CasoCaminho> casos) {
    for (const auto& c : casos) {
        EXPECT_EQ(nome_de(c.caminho, estilo), c.nome) << c.caminho;
        EXPECT_EQ(pasta_de(c.caminho, estilo), c.pasta) << c.caminho;
        EXPECT_EQ(extensao_de(c.caminho, estilo), c.extensao) << c.caminho;
    }
}

TEST(Caminhos, LinuxNamesFoldersAndExtensions) {
    // A leading dot starts no extension (".gitignore") and a final dot gives an empty one, but
    // "..x" has "x". A trailing slash or "." is dropped, so "/a/b/." is named "b". A final ".." is
    // not resolved: the whole path serves as its name and "/a/b" as its folder. A backslash is an
    // ordinary character here, which makes "C:\\x.csv" a single name.
    verificar(EstiloCaminho::posix, {
                                        {"/", "/", "", ""},
                                        {"/etc", "etc", "/", ""},
                                        {"/a/b/Relatorio.XLSX", "Relatorio.XLSX", "/a/b", "XLSX"},
                                        {"/a/b.tar.gz", "b.tar.gz", "/a", "gz"},
                                        {"/a/.gitignore", ".gitignore", "/a", ""},
                                        {"/a/fim.", "fim.", "/a", ""},
                                        {"/a/..x", "..x", "/a", "x"},
                                        {"/a/arquivo.2023/", "arquivo.2023", "/a", "2023"},
                                        {"/a/b/.", "b", "/a", ""},
                                        {"/a/b/..", "/a/b/..", "/a/b", ""},
                                        {"relativo.txt", "relativo.txt", "", "txt"},
                                        {"a//b", "b", "a", ""},
                                        {"C:\\x.csv", "C:\\x.csv", "", "csv"},
                                    });
}

TEST(Caminhos, WindowsDrivesSharesAndBothSeparators) {
    // A drive or a network share is a root: it is its own name and has no folder, as with
    // "\\\\srv\\partilha". The folder of a file directly inside keeps the root's final separator,
    // so "C:\\Dados" gives "C:\\" and not "C:".
    verificar(EstiloCaminho::windows,
              {
                  {"C:\\", "C:\\", "", ""},
                  {"C:", "C:", "", ""},
                  {"C:\\Dados", "Dados", "C:\\", ""},
                  {"C:\\Dados\\a.CSV", "a.CSV", "C:\\Dados", "CSV"},
                  {"C:/Dados/a.csv", "a.csv", "C:/Dados", "csv"},
                  {"\\\\srv\\partilha", "\\\\srv\\partilha", "", ""},
                  {"\\\\srv\\partilha\\", "\\\\srv\\partilha\\", "", ""},
                  {"\\\\srv\\partilha\\x.txt", "x.txt", "\\\\srv\\partilha\\", "txt"},
                  {"\\\\?\\C:\\", "\\\\?\\C:\\", "", ""},
                  {"\\\\?\\C:\\a\\b", "b", "\\\\?\\C:\\a", ""},
                  {"D:\\a\\..", "D:\\a\\..", "D:\\a", ""},
              });
}

TEST(Caminhos, RelativeMeansNoRootAndNoDrive) {
    for (const char* c : {"a", "a/b", "./a", "../a", "-"}) {
        EXPECT_TRUE(e_relativo(c, EstiloCaminho::posix)) << c;
        EXPECT_TRUE(e_relativo(c, EstiloCaminho::windows)) << c;
    }
    // An empty path is not relative in either style.
    for (const char* c : {"", "/", "/a"}) EXPECT_FALSE(e_relativo(c, EstiloCaminho::posix)) << c;
    // One of the two is enough to rule a path out: "C:a" has a drive but no root, and "\\a" has a
    // root but no drive.
    for (const char* c : {"", "C:\\a", "C:a", "\\a", "/a", "\\\\srv\\p", "\\\\?\\C:\\a"}) {
        EXPECT_FALSE(e_relativo(c, EstiloCaminho::windows)) << c;
    }
}

TEST(Caminhos, JoiningAddsOneSeparatorOnlyWhenMissing) {
    // The separator added on Windows is a backslash. A forward slash already at the end counts as
    // one, so "C:/x/" becomes "C:/x/b" and keeps its slashes.
    const struct {
        EstiloCaminho estilo;
        const char* pasta;
        const char* juntado;
    } casos[] = {
        {EstiloCaminho::posix, "/a", "/a/b"},
        {EstiloCaminho::posix, "/", "/b"},
        {EstiloCaminho::posix, "/a/", "/a/b"},
        {EstiloCaminho::windows, "C:\\Dados", "C:\\Dados\\b"},
        {EstiloCaminho::windows, "C:\\", "C:\\b"},
        {EstiloCaminho::windows, "C:/x/", "C:/x/b"},
        {EstiloCaminho::windows, "\\\\srv\\partilha", "\\\\srv\\partilha\\b"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(juntar(caso.pasta, "b", caso.estilo), caso.juntado) << caso.pasta;
    }
}

}  // namespace
}  // namespace ravoqt
