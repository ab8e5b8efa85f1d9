/*
 * Checks how ler_documento turns the JSON text of an update document into the version, notes,
 * address, file name and signature for one platform, or refuses it. The tests of whole documents
 * start from the well-formed one that documento() builds, change it as needed, serialise it and
 * read it back. The refusal cases mostly alter a single field, so a document wrongly accepted
 * points at one rule. The last test calls nome_do_ficheiro directly, on addresses alone.
 */
#include "documento_atualizacao.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "base64.hpp"
#include "definicoes.hpp"
#include "minisign_teste.hpp"

namespace ravoqt {
namespace {

using json = nlohmann::json;

// A signature text of the right shape; the parser does not verify it.
std::string assinatura_bem_formada() {
    // 74 bytes: the two-letter algorithm tag, an 8-byte key id and a 64-byte signature. Each part
    // has its own fill byte, so a test can tell from a value which slice it was cut from.
    const std::string bruta = "ED" + std::string(8, '\x11') + std::string(64, '\x22');
    return "untrusted comment: x\n" + codificar_base64(bruta) +
           "\ntrusted comment: version:0.3.0\tfile:ravoqt.tar.gz\n" +
           codificar_base64(std::string(64, '\x33')) + "\n";
}

// Builds a fresh value on each call, so a test may erase or overwrite fields without touching the
// others.
json documento() {
    return json{{"version", "0.3.0"},
                {"notes", "Linha 1\nLinha 2"},
                {"pub_date", "2026-12-15T15:00:00Z"},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", "https://exemplo.pt/ravoqt/ravoqt-0.3.0-linux-x86_64.tar.gz"},
                    {"signature", assinatura_bem_formada()}}},
                  {"windows-x86_64",
                   {{"url", "https://exemplo.pt/ravoqt/ravoqt-0.3.0-setup.exe"},
                    {"signature", assinatura_bem_formada()}}}}}};
}

TEST(DocumentoAtualizacao, PicksThisPlatformsEntry) {
    const auto texto = documento().dump();
    const auto linux = ler_documento(texto, plataforma_linux);
    // Stops the test here on a refusal, because the lines below need a value to look into.
    ASSERT_TRUE(linux) << linux.falha().texto;
    EXPECT_EQ(linux.valor().versao, "0.3.0");
    EXPECT_EQ(linux.valor().notas, "Linha 1\nLinha 2");
    EXPECT_EQ(linux.valor().endereco, "https://exemplo.pt/ravoqt/ravoqt-0.3.0-linux-x86_64.tar.gz");
    EXPECT_EQ(linux.valor().nome_ficheiro, "ravoqt-0.3.0-linux-x86_64.tar.gz");
    // The signature is kept as read, for the download's verification.
    const AssinaturaMinisign& assinatura = linux.valor().assinatura;
    // The "ED" tag marks a signature made over a hash of the file; minisign writes "Ed" for one
    // over the file itself.
    EXPECT_TRUE(assinatura.pre_resumo);
    EXPECT_EQ(assinatura.id,
              (std::array<std::uint8_t, 8>{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
    // The first byte after the key id: a cut one byte too early would give 0x11 here.
    EXPECT_EQ(assinatura.assinatura[0], 0x22);
    EXPECT_EQ(assinatura.comentario_confiavel, "version:0.3.0\tfile:ravoqt.tar.gz");
    EXPECT_EQ(assinatura.assinatura_global[63], 0x33);
    const auto windows = ler_documento(texto, plataforma_windows);
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows.valor().nome_ficheiro, "ravoqt-0.3.0-setup.exe");
    // A platform with no entry is refused; the reader does not fall back to another one.
    EXPECT_FALSE(ler_documento(texto, "darwin-aarch64"));
}

TEST(DocumentoAtualizacao, OptionalFieldsAndOtherPlatformsDoNotMatter) {
    auto d = documento();
    d.erase("pub_date");
    d["extra"] = {1, 2, 3};
    d["platforms"]["windows-x86_64"] = "broken";  // only this platform's entry is read
    // Notes null, empty or absent: no notes.
    for (const int caso : {0, 1, 2}) {
        // A copy for each case, so that one change to the notes does not carry over into the next.
        auto sem = d;
        if (caso == 0) sem["notes"] = nullptr;
        if (caso == 1) sem["notes"] = "";
        if (caso == 2) sem.erase("notes");
        const auto lido = ler_documento(sem.dump(), plataforma_linux);
        ASSERT_TRUE(lido) << lido.falha().texto;
        EXPECT_FALSE(lido.valor().notas.has_value()) << caso;
    }
}

TEST(DocumentoAtualizacao, PartialAndHostileDocumentsAreRefused) {
    const auto linux = [](const std::function<void(json&)>& mudar) {
        auto d = documento();
        mudar(d);
        return d.dump();
    };
    // Swaps only the address, leaving version and signature valid, so the refusal comes from the
    // address check.
    const auto url = [&](const std::string& u) {
        return linux([&](json& d) { d["platforms"]["linux-x86_64"]["url"] = u; });
    };
    // Each pair holds a label, printed when the document is wrongly accepted, and the text to
    // read. In "too large" the notes alone fill limite_documento, and the other fields push the
    // text past it.
    const std::pair<const char*, std::string> casos[] = {
        {"not json", "{\"version\": "},
        {"an array", "[1,2]"},
        {"empty", ""},
        {"no version", linux([](json& d) { d.erase("version"); })},
        {"version a number", linux([](json& d) { d["version"] = 3; })},
        {"version with a v", linux([](json& d) { d["version"] = "v0.3.0"; })},
        {"notes a number", linux([](json& d) { d["notes"] = 1; })},
        {"no platforms", linux([](json& d) { d.erase("platforms"); })},
        {"platforms a list", linux([](json& d) { d["platforms"] = json::array(); })},
        {"no entry", linux([](json& d) { d["platforms"].erase("linux-x86_64"); })},
        {"entry a text", linux([](json& d) { d["platforms"]["linux-x86_64"] = "x"; })},
        {"no url", linux([](json& d) { d["platforms"]["linux-x86_64"].erase("url"); })},
        {"no signature", linux([](json& d) { d["platforms"]["linux-x86_64"].erase("signature"); })},
        {"bad signature",
         linux([](json& d) { d["platforms"]["linux-x86_64"]["signature"] = "untrusted"; })},
        {"http", url("http://exemplo.pt/ravoqt/a.tar.gz")},
        {"ftp", url("ftp://exemplo.pt/a.tar.gz")},
        {"file", url("file:///etc/passwd")},
        {"no scheme", url("//exemplo.pt/a.tar.gz")},
        {"credentials", url("https://user:pw@exemplo.pt/a.tar.gz")},
        {"no host", url("https:///a.tar.gz")},
        {"a space", url("https://exemplo.pt/a b.tar.gz")},
        {"a line feed", url("https://exemplo.pt/a\n.tar.gz")},
        {"no file name", url("https://exemplo.pt/ravoqt/")},
        {"no path", url("https://exemplo.pt")},
        {"dot-dot", url("https://exemplo.pt/ravoqt/..")},
        {"hidden", url("https://exemplo.pt/.bashrc")},
        {"encoded slash", url("https://exemplo.pt/x%2F..%2Fy")},
        {"backslash", url("https://exemplo.pt/a\\..\\b.exe")},
        {"too long a name", url("https://exemplo.pt/" + std::string(200, 'a'))},
        {"too large", linux([](json& d) { d["notes"] = std::string(limite_documento, 'n'); })},
        {"too deep", std::string(100000, '[') + std::string(100000, ']')},
        {"deep inside", linux([](json& d) {
             json j = 1;
             // Wraps the number in 40 arrays. An unknown "extra" field is otherwise accepted, as
             // the test above shows, so here the nesting alone causes the refusal.
             for (int i = 0; i < 40; ++i) j = json::array({j});
             d["extra"] = j;
         })},
    };
    for (const auto& [nome, texto] : casos) {
        EXPECT_FALSE(ler_documento(texto, plataforma_linux)) << nome;
    }
}

TEST(DocumentoAtualizacao, FileNameComesFromThePathAlone) {
    // Query and fragment are cut off before the last segment is taken, while a plus sign in the
    // name stays.
    EXPECT_EQ(nome_do_ficheiro("https://h/r/a-1.0.0+b.tar.gz?token=1#x"), "a-1.0.0+b.tar.gz");
    EXPECT_EQ(nome_do_ficheiro("HTTPS://h:8443/r/setup.exe"), "setup.exe");
    // The path ends in a slash, so its last segment is empty; the name inside the query must not
    // take its place.
    EXPECT_FALSE(nome_do_ficheiro("https://h/r/a.tar.gz/?x=setup.exe"));
}

}  // namespace
}  // namespace ravoqt
