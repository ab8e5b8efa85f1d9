/*
 * Tests how the language is chosen from locale variables, and how Brotli-compressed page resources
 * are found and unpacked. The language cases read from a map through a callback, so the process
 * environment plays no part. The resource cases first use a small table compressed on the spot,
 * then go through the table embedded in the program and compare it with its own index.html.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pagina/recursos.hpp"
#include "pagina/script_ponte.hpp"
#include "plataforma/linux/idioma.hpp"

namespace ravoqt {
namespace {

TEST(IdiomaPreferido, FromTheUsersLocale) {
    struct Caso {
        std::map<std::string, std::string> ambiente;
        std::string esperado;
    };
    // LC_ALL goes before LC_MESSAGES, and that before LANG. The encoding and the @ modifier are
    // dropped and the underscore becomes a hyphen, so pt_PT.UTF-8 gives pt-PT; C, POSIX and
    // unreadable names fall back to pt.
    const Caso casos[] = {
        {{{"LANG", "pt_PT.UTF-8"}}, "pt-PT"},
        {{{"LANG", "en_US.UTF-8"}}, "en-US"},
        {{{"LANG", "en_GB@euro"}}, "en-GB"},
        {{{"LANG", "de"}}, "de"},
        {{{"LANG", "pt_BR.utf8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, "en-US"},
        {{{"LANG", "pt_PT.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LC_ALL", "fr_FR.UTF-8"}}, "fr-FR"},
        {{{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "en-US"},  // empty counts as unset
        {{}, "pt"},
        {{{"LANG", "C.UTF-8"}}, "pt"},
        {{{"LANG", "POSIX"}}, "pt"},
        {{{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, "pt"},  // the first one set decides
        {{{"LANG", "???"}}, "pt"},
    };
    for (const auto& caso : casos) {
        // A missing variable gives nullopt and an empty one an empty string, so idioma_preferido
        // itself has to treat the two alike.
        const auto ler = [&](const char* nome) -> std::optional<std::string> {
            const auto it = caso.ambiente.find(nome);
            if (it == caso.ambiente.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(idioma_preferido(ler), caso.esperado)
            << (caso.ambiente.empty() ? "" : caso.ambiente.begin()->second);
    }
}

std::string comprimir(const std::string& dados) {
    std::string saida(BrotliEncoderMaxCompressedSize(dados.size()) + 16, '\0');
    // Goes in as the room available and comes out as the bytes written, to which the string is
    // then cut.
    std::size_t tamanho = saida.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, dados.size(),
                          reinterpret_cast<const uint8_t*>(dados.data()), &tamanho,  // NOLINT
                          reinterpret_cast<uint8_t*>(saida.data()));                 // NOLINT
    saida.resize(tamanho);
    return saida;
}

// The span only points into the string, which must outlive it; hence the compressed strings below
// are named locals and not temporaries.
std::span<const unsigned char> bytes(const std::string& texto) {
    return {reinterpret_cast<const unsigned char*>(texto.data()), texto.size()};  // NOLINT
}

TEST(Recursos, FindsByPathAndDecompresses) {
    const std::string indice = "<!doctype html><div id=raiz></div>";
    const std::string codigo(100000, 'x');
    const std::string z_indice = comprimir(indice);
    const std::string z_codigo = comprimir(codigo);
    const std::string z_vazio = comprimir("");
    const RecursoEmbutido tabela[] = {
        {"/assets/index.js", "text/javascript; charset=utf-8", bytes(z_codigo), codigo.size()},
        {"/index.html", "text/html; charset=utf-8", bytes(z_indice), indice.size()},
        {"/vazio.txt", "text/plain; charset=utf-8", bytes(z_vazio), 0},
    };
    for (const auto* caminho : {"/", "", "/index.html"}) {
        const auto* r = procurar_recurso(tabela, caminho);
        ASSERT_NE(r, nullptr) << caminho;
        EXPECT_EQ(descomprimir(*r), indice);
    }
    EXPECT_EQ(descomprimir(*procurar_recurso(tabela, "/assets/index.js")), codigo);
    // An empty resource must give a string of no bytes; nullopt would not compare equal to "", so
    // failure cannot pass for emptiness.
    EXPECT_EQ(descomprimir(*procurar_recurso(tabela, "/vazio.txt")), "");
    // Apart from the two short forms of the index, paths match exactly: no prefixes, no added
    // slash, no resolving of dots.
    for (const auto* caminho : {"/index.htm", "/assets", "index.html", "/../index.html", "/x"}) {
        EXPECT_EQ(procurar_recurso(tabela, caminho), nullptr) << caminho;
    }
    // A damaged table entry gives nothing rather than wrong bytes.
    const RecursoEmbutido estragado{"/x", "text/plain", bytes(z_indice), indice.size() + 1};
    // The stream itself is intact; only the recorded size is one byte too large.
    EXPECT_FALSE(descomprimir(estragado));
}

TEST(Recursos, TheEmbeddedPageIsWhole) {
    const auto todos = recursos_embutidos();
    ASSERT_FALSE(todos.empty()) << "page/dist was empty when the host was built";
    const auto ponte = script_ponte();
    ASSERT_TRUE(ponte) << "the bridge script is not embedded";
    EXPECT_NE(ponte->find("__RAVOQT__"), std::string::npos);
    const auto* indice = procurar_recurso(todos, "/index.html");
    ASSERT_NE(indice, nullptr);
    EXPECT_EQ(indice->tipo, "text/html; charset=utf-8");
    for (const auto& r : todos) {
        const auto dados = descomprimir(r);
        ASSERT_TRUE(dados) << r.caminho;
        EXPECT_EQ(dados->size(), r.tamanho);
        // Every script and style sheet the entry document names is there (the bridge script is
        // the shell's, injected rather than named).
        if ((r.caminho.ends_with(".js") || r.caminho.ends_with(".css")) &&
            r.caminho != caminho_script_ponte) {
            // The leading dot means the index must name the file relatively, as in
            // ./assets/index.js.
            EXPECT_NE(descomprimir(*indice)->find("." + std::string(r.caminho)), std::string::npos)
                << r.caminho << " is embedded but index.html does not name it";
        }
    }
}

}  // namespace
}  // namespace ravoqt
