/*
 * Checks version ordering through versao_mais_nova(candidate, current), and that ler_versao gives
 * an empty optional for malformed text.
 */
#include "versao_semantica.hpp"

#include <gtest/gtest.h>

namespace ravoqt {
namespace {

TEST(VersaoSemantica, PrecedenceTable) {
    // Each pair: the first is older than the second.
    const std::pair<const char*, const char*> casos[] = {
        {"0.9.9", "0.10.0"},
        {"0.2.1", "0.3.0"},
        {"1.9.0", "1.10.0"},
        {"1.0.0", "2.0.0"},
        {"0.2.9", "0.2.10"},
        {"1.0.0-alpha", "1.0.0"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-rc.1", "1.0.0-rc.1a"},
        {"0.9.9", "1.0.0-alpha"},
        {"9999999999999999998.0.0", "9999999999999999999.0.0"},
    };
    // Numbers compare by value, so 0.2.10 beats 0.2.9 although text order says otherwise; the last
    // pair exceeds a signed 64-bit integer but fits an unsigned one.
    for (const auto& [velha, nova] : casos) {
        EXPECT_TRUE(versao_mais_nova(nova, velha)) << nova << " > " << velha;
        // The swapped call catches a comparison that answers true both ways.
        EXPECT_FALSE(versao_mais_nova(velha, nova)) << velha << " < " << nova;
    }
}

TEST(VersaoSemantica, BuildMetadataAndEqualVersionsAreNotNewer) {
    EXPECT_FALSE(versao_mais_nova("0.2.1", "0.2.1"));
    // Text after + carries no precedence, so these two tie.
    EXPECT_FALSE(versao_mais_nova("0.2.1+build.7", "0.2.1"));
    EXPECT_FALSE(versao_mais_nova("1.0.0-rc.1+x", "1.0.0-rc.1"));
}

TEST(VersaoSemantica, MalformedVersionsNeverCountAsNewer) {
    for (const char* texto : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.00.0", "1.0.0-",
                              "1.0.0-a..b", "1.0.0-01", "1.0.0+", "1.0.0-a b", " 1.0.0", "1.0.0\n",
                              "-1.0.0", "1.0.x", "99999999999999999999.0.0", "1.0.0-é"}) {
        EXPECT_FALSE(ler_versao(texto).has_value()) << '"' << texto << '"';
        // 0.0.1 is low enough that a lenient reading of v1.0.0 would count as newer.
        EXPECT_FALSE(versao_mais_nova(texto, "0.0.1")) << '"' << texto << '"';
    }
    // Well formed at 206 characters, so its length causes the refusal.
    EXPECT_FALSE(ler_versao("1.0.0-" + std::string(200, 'a')).has_value());
}

}  // namespace
}  // namespace ravoqt
