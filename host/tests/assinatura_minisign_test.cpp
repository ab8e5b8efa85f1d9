/*
 * Signs small contents with throwaway keys and checks how signature texts and public keys are read
 * and how a content is accepted or refused against them. A text goes through ler_assinatura first,
 * which looks at form only and needs no key; its value then goes to verificar_assinatura with a
 * key and either bytes in memory or a path. Failures come back as values whose falha().texto is
 * sometimes compared word for word, so changing a message can break a test. The last tests take
 * the key and Base64 readers apart on fixed texts.
 */
#include "assinatura_minisign.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base64.hpp"
#include "definicoes.hpp"
#include "minisign_teste.hpp"

namespace ravoqt {
namespace {

class AssinaturaMinisignTest : public teste::ComChavesMinisign {
  protected:
    // An unreadable key is recorded as a test failure and replaced by a default value, so the
    // calling test goes on instead of reading an empty optional.
    static ChavePublica chave(const char* nome = "a") {
        auto k = ler_chave_publica(chaves().chave(nome));
        EXPECT_TRUE(k.has_value());
        return k.value_or(ChavePublica{});
    }

    // Replaces line `n` (0-based) of a signature text.
    static std::string trocar_linha(const std::string& texto, int n, const std::string& nova) {
        // Every line of `texto`, the last included, must end in '\n', because the next start is
        // taken from the position of that newline. `nova` comes without one, as it is added back
        // here. An `n` past the last line leaves the text as it was.
        std::string r;
        std::size_t inicio = 0;
        for (int i = 0; inicio < texto.size(); ++i) {
            const auto fim = texto.find('\n', inicio);
            r += i == n ? nova : texto.substr(inicio, fim - inicio);
            r += '\n';
            inicio = fim + 1;
        }
        return r;
    }
};

// Legacy signatures cover small files only: one just under their limit.
const std::string conteudo = "ravoqt release\n" + std::string(limite_legado - 17, 'x') + "\x01\x02";
// Tab-separated name:value fields, the form campos_comentario takes apart.
const std::string comentario = "version:0.3.0\tfile:ravoqt-0.3.0.tar.gz";

TEST_F(AssinaturaMinisignTest, GoodSignaturesVerifyInBothFormsFromMemoryAndFile) {
    teste::PastaTemporaria pasta;
    const auto ficheiro = pasta.ficheiro("release", conteudo);
    // The content is 15 + (limite_legado - 17) + 2 = limite_legado bytes long, so the legacy round
    // runs at that size.
    for (const bool legado : {false, true}) {
        auto a = ler_assinatura(chaves().assinar(conteudo, comentario, legado));
        ASSERT_TRUE(a) << a.falha().texto;
        EXPECT_EQ(a.valor().pre_resumo, !legado);
        EXPECT_EQ(a.valor().comentario_confiavel, comentario);
        // The explicit types here and below choose between the in-memory and the file form; a
        // plain std::string would convert to either.
        EXPECT_TRUE(verificar_assinatura(chave(), a.valor(), std::string_view(conteudo)));
        const auto feito =
            verificar_assinatura(chave(), a.valor(), std::filesystem::path(ficheiro));
        EXPECT_TRUE(feito) << (feito ? "" : feito.falha().texto);
    }
}

TEST_F(AssinaturaMinisignTest, LargeFilesVerifyPreHashedAndAreRefusedLegacy) {
    teste::PastaTemporaria pasta;
    // 3 << 20 is 3,145,728 bytes, too much for the legacy form.
    const std::string grande(std::size_t{3} << 20U, 'g');
    const auto ficheiro = std::filesystem::path(pasta.ficheiro("grande", grande));
    const auto pre = ler_assinatura(chaves().assinar(grande, comentario)).valor();
    EXPECT_TRUE(verificar_assinatura(chave(), pre, ficheiro));
    // Refused cleanly, without reaching the library's limit.
    const auto legado = ler_assinatura(chaves().assinar(grande, comentario, true)).valor();
    // Reading the legacy signature succeeded, since its text says nothing of the content's size;
    // the refusal belongs to verification, whichever way the content is handed over.
    EXPECT_FALSE(verificar_assinatura(chave(), legado, ficheiro));
    EXPECT_FALSE(verificar_assinatura(chave(), legado, std::string_view(grande)));
}

TEST_F(AssinaturaMinisignTest, AnyChangeIsRefused) {
    teste::PastaTemporaria pasta;
    for (const bool legado : {false, true}) {
        SCOPED_TRACE(legado ? "legacy" : "pre-hashed");
        const auto texto = chaves().assinar(conteudo, comentario, legado);
        const auto a = ler_assinatura(texto).valor();

        // One flipped bit anywhere in the file, a byte more, a byte less.
        for (const std::size_t i : {std::size_t{0}, conteudo.size() / 2, conteudo.size() - 1}) {
            // Start from the good content each time, so that exactly one bit differs: the first
            // byte, the middle one or the last.
            std::string alterado = conteudo;
            alterado[i] = static_cast<char>(alterado[i] ^ 0x01);
            EXPECT_FALSE(verificar_assinatura(chave(), a, std::string_view(alterado))) << i;
        }
        EXPECT_FALSE(verificar_assinatura(chave(), a, std::string_view(conteudo + "x")));
        const auto ficheiro = pasta.ficheiro("curto", conteudo.substr(0, conteudo.size() - 1));
        EXPECT_FALSE(verificar_assinatura(chave(), a, std::filesystem::path(ficheiro)));

        // The trusted comment changed: the global signature no longer holds.
        auto outro =
            ler_assinatura(
                trocar_linha(texto, 2, "trusted comment: version:9.9.9\tfile:ravoqt-0.3.0.tar.gz"))
                .valor();
        // The content is untouched and the edited text still parses, so only the signature over
        // the comment can fail. The message is checked to prove that this was the step that
        // refused.
        const auto r = verificar_assinatura(chave(), outro, std::string_view(conteudo));
        ASSERT_FALSE(r);
        EXPECT_NE(r.falha().texto.find("comentário de confiança"), std::string::npos);
    }
}

TEST_F(AssinaturaMinisignTest, OnlyTheBuildKeyIsAccepted) {
    const auto de_b = ler_assinatura(chaves().assinar(conteudo, comentario, false, "b")).valor();
    const auto r = verificar_assinatura(chave("a"), de_b, std::string_view(conteudo));
    ASSERT_FALSE(r);
    // The identifiers differ, which gets its own message rather than the one for a bad signature.
    EXPECT_EQ(r.falha().texto, "assinado com outra chave");
    // Key b's signature wearing key a's identifier still fails on the signature itself.
    auto disfarcada = de_b;
    // With the identifiers equal, the comparison above passes and the result rests on the
    // cryptographic check.
    disfarcada.id = chave("a").id;
    EXPECT_FALSE(verificar_assinatura(chave("a"), disfarcada, std::string_view(conteudo)));
    // The key whose secret was never kept (the build's default) accepts nothing.
    const auto por_omissao = ler_chave_publica(chave_atualizacoes());
    ASSERT_TRUE(por_omissao);
    auto com_id = de_b;
    com_id.id = por_omissao->id;
    EXPECT_FALSE(verificar_assinatura(*por_omissao, com_id, std::string_view(conteudo)));
}

TEST_F(AssinaturaMinisignTest, MalformedSignatureTextsAreRefused) {
    const auto bom = chaves().assinar(conteudo, comentario);
    // The unedited text must be accepted, otherwise the refusals below would prove nothing about
    // their single change.
    ASSERT_TRUE(ler_assinatura(bom));
    // The second case searches backwards from just before the final newline, finds the one that
    // ends line three and keeps it. "RUQ=" and "AAAA" are valid Base64 for two and three bytes, so
    // they are refused for length and not for encoding. The last case is well formed except for a
    // comment of 2000 characters.
    const std::string casos[] = {
        "",
        bom.substr(0, bom.rfind('\n', bom.size() - 2) + 1),  // three lines
        trocar_linha(bom, 0, "comment: x"),                  // no untrusted comment
        trocar_linha(bom, 2, "comment: version:0.3.0"),      // no trusted comment
        trocar_linha(bom, 1, "RUQ="),                        // short signature
        trocar_linha(bom, 1, "not base64!"),                 // not Base64
        trocar_linha(bom, 3, "AAAA"),                        // short global signature
        bom + "extra line\n",                                // a fifth line
        trocar_linha(bom, 2, "trusted comment: " + std::string(2000, 'c')),
    };
    for (const auto& texto : casos) EXPECT_FALSE(ler_assinatura(texto)) << texto;
    // An unknown algorithm tag ("Ex") with a well-formed length.
    std::string linha = bom.substr(bom.find('\n') + 1);
    linha = linha.substr(0, linha.find('\n'));
    // Decode, change the second byte and encode again: the length stays right, so only the tag can
    // be the cause.
    auto bruta = descodificar_base64(linha).value();
    bruta[1] = 'x';
    EXPECT_FALSE(ler_assinatura(trocar_linha(bom, 1, codificar_base64(bruta))));
}

TEST(CamposComentario, FieldsByName) {
    const auto campos = campos_comentario("timestamp:17\tfile:a.tar.gz\tversion:0.3.0");
    ASSERT_TRUE(campos);
    EXPECT_EQ(campos.valor().at("file"), "a.tar.gz");
    EXPECT_EQ(campos.valor().at("version"), "0.3.0");
    EXPECT_EQ(campos.valor().at("timestamp"), "17");
    // In order: nothing at all, a field without a colon, a name given twice, an empty name, and a
    // trailing tab that leaves an empty last field.
    for (const char* mau : {"", "version", "version:1\tversion:2", ":x", "file:a\t"}) {
        EXPECT_FALSE(campos_comentario(mau)) << mau;
    }
}

TEST(ChavePublica, IsTakenApartFromTheBuildSettingsForm) {
    // "untrusted comment: minisign public key: 0807060504030201\n" then Base64 of
    // "Ed", the id 01..08 and 32 bytes 0x20..0x3F, then "\n".
    const std::string linha_chave = "RWQBAgMEBQYHCCAhIiMkJSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/";
    const std::string ficheiro =
        "untrusted comment: minisign public key: 0807060504030201\n" + linha_chave + "\n";
    // Base64 of the file, computed independently.
    const std::string chave =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDA4MDcwNjA1MDQwMzAyMDEKUldRQkFn"
        "TUVCUVlIQ0NBaElpTWtKU1luS0NrcUt5d3RMaTh3TVRJek5EVTJOemc1T2pzOFBUNC8K";
    // Ties the encoded constant to the readable text above, so a later failure points at the key
    // reader and not at the test's data.
    ASSERT_EQ(descodificar_base64(chave), ficheiro);
    const auto lida = ler_chave_publica(chave);
    ASSERT_TRUE(lida.has_value());
    // The identifier is kept in the order of the bytes, 01 first, while the comment line prints it
    // as a number with the last byte first: 0807060504030201.
    EXPECT_EQ(lida->id[0], 1);
    EXPECT_EQ(lida->id[7], 8);
    EXPECT_EQ(lida->ed25519[0], 0x20);
    EXPECT_EQ(lida->ed25519[31], 0x3F);

    EXPECT_FALSE(ler_chave_publica(""));
    EXPECT_FALSE(ler_chave_publica(linha_chave));  // the key line alone is not the file
    // Four characters fewer is still valid Base64, but the file loses its last three bytes: the
    // newline and two characters of the key line, which drops from 56 to 54 and is no longer whole
    // Base64.
    EXPECT_FALSE(ler_chave_publica(chave.substr(0, chave.size() - 4)));
}

TEST(Base64, RejectsWhatIsNotBase64) {
    EXPECT_EQ(descodificar_base64("TWFu"), "Man");
    EXPECT_EQ(descodificar_base64("TWE="), "Ma");
    EXPECT_EQ(descodificar_base64("TQ=="), "M");
    EXPECT_EQ(descodificar_base64(""), "");
    // In order: a length that is not a multiple of four, padding before data, padding that leaves
    // only six bits, data after padding, a line break, and a character of the URL-safe alphabet.
    for (const char* mau : {"TWF", "TW=u", "T===", "TQ==TWFu", "TWF\n", "TW-u"}) {
        EXPECT_FALSE(descodificar_base64(mau)) << mau;
    }
}

}  // namespace
}  // namespace ravoqt
