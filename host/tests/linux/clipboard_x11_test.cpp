/*
 * Checks two conversions of clipboard data: caminhos_de_uris turns lists of copied addresses into
 * local paths, and html_em_utf8 turns HTML bytes into UTF-8. Both are called directly on literal
 * strings, with the expected result beside each input.
 */
#include "plataforma/linux/clipboard_x11.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravoqt {
namespace {

struct CasoUris {
    const char* nome;
    std::string dados;
    std::vector<std::string> caminhos;
};

TEST(CaminhosDeUris, ReadsListsOfCopiedFiles) {
    // The copy or cut heading and the # lines yield no path. Percent escapes decode to bytes, so
    // %C3%A1 becomes the UTF-8 for á.
    const std::vector<CasoUris> casos{
        {"uri-list with CRLF",
         "file:///tmp/a.csv\r\nfile:///tmp/b%20c.txt\r\n",
         {"/tmp/a.csv", "/tmp/b c.txt"}},
        {"comments and blank lines", "# copiado\n\nfile:///x\n", {"/x"}},
        {"gnome copy", "copy\nfile:///home/u/p%C3%A1gina", {"/home/u/página"}},
        {"gnome cut", "cut\nfile:///a\nfile:///b", {"/a", "/b"}},
        {"an address that is not a file drops the list", "file:///a\nhttps://ex.pt/b", {}},
        {"any text", "não é um uri", {}},
        {"empty", "", {}},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(caminhos_de_uris(caso.dados), caso.caminhos) << caso.nome;
    }
}

TEST(CaminhosDeUris, AListLongerThanTheBoundIsReadOnlyThatFar) {
    std::string lista = "copy\n";
    for (int i = 0; i < 1000; ++i) lista += "file:///tmp/f" + std::to_string(i) + "\r\n";
    for (const std::size_t maximo : {std::size_t{10}, std::size_t{1000}}) {
        // Starts as the opposite of the expected value, so the call must write it both ways: false
        // to true for 10, true to false for 1000.
        bool cortado = !(maximo < 1000);
        const auto caminhos = caminhos_de_uris(lista, maximo, &cortado);
        ASSERT_EQ(caminhos.size(), maximo);
        EXPECT_EQ(caminhos.back(), "/tmp/f" + std::to_string(maximo - 1));
        EXPECT_EQ(cortado, maximo < 1000);
    }
}

TEST(HtmlEmUtf8, AcceptsTheBrowsersUtf16) {
    const std::string html = "<td>é</td>";
    // The explicit length keeps the embedded NULs: ten characters of two bytes plus the two-byte
    // mark make 22.
    const std::string le("\xFF\xFE<\0t\0d\0>\0\xE9\0<\0/\0t\0d\0>\0", 22);
    const std::string be("\xFE\xFF\0<\0t\0d\0>\0\xE9\0<\0/\0t\0d\0>", 22);
    const std::string sem_marca("<\0t\0d\0>\0\xE9\0<\0/\0t\0d\0>\0", 20);
    EXPECT_EQ(html_em_utf8(le), html);
    EXPECT_EQ(html_em_utf8(be), html);
    EXPECT_EQ(html_em_utf8(sem_marca), html);
    EXPECT_EQ(html_em_utf8(html), html);
    EXPECT_EQ(html_em_utf8(""), "");
}

// UTF-16 that iconv would refuse whole still comes out as UTF-8, never as the raw UTF-16 bytes.
TEST(HtmlEmUtf8, DamagedUtf16IsRepairedNotPassedOnRaw) {
    // In the nine-byte cases one byte is left after the mark and three units: a NUL is dropped,
    // while any other byte, here x, becomes U+FFFD (EF BF BD).
    const struct {
        const char* nome;
        std::string dados;
        std::string html;
    } casos[] = {
        {"a NUL after the last unit", std::string("\xFF\xFE<\0b\0>\0\0", 9), "<b>"},
        {"a cut last unit", std::string("\xFF\xFE<\0b\0>\0x", 9), "<b>\xEF\xBF\xBD"},
        {"a lone surrogate", std::string("\xFE\xFF\0<\xD8\x00\0>", 8), "<\xEF\xBF\xBD>"},
        {"no mark, odd length", std::string("<\0b\0>\0\0", 7), "<b>"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(html_em_utf8(caso.dados), caso.html) << caso.nome;
    }
}

}  // namespace
}  // namespace ravoqt
