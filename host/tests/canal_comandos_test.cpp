/*
 * Checks the JSON written for the page and the answers to the commands the page sends. The first
 * tests compare texto_json with literal text and with a second route through a JSON tree, so the
 * two writers guard each other. The rest use a fresh Estado and an in-memory shell: entregar
 * stores an entry in estado.entrada_pendente and notes its window steps, then despachar answers
 * from that same state. Call order matters, because entrada_inicial takes the pending entry and
 * esconder drops it. Answers are variants, so std::get on the wrong alternative throws and fails
 * the test.
 */
#include "canal_comandos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "duplos/janela.hpp"
#include "json_oraculo.hpp"
#include "pasta_temporaria.hpp"

namespace ravoqt {
namespace {

using duplos::ShellMemoria;

// The byte count is the largest 64-bit value: a writer passing it through a signed integer or a
// double would change its digits. The quotes in the path must gain a backslash, while the accented
// letter stays as plain UTF-8.
ItemFicheiro item_exemplo() {
    return ItemFicheiro{.caminho = "/dados/Relatório \"final\".XLSX",
                        .nome = "Relatório \"final\".XLSX",
                        .pasta = "/dados",
                        .extensao = "xlsx",
                        .e_pasta = false,
                        .bytes = std::numeric_limits<std::uint64_t>::max(),
                        .modificado = 1700000000123.0,
                        .criado = std::nullopt};
}

TEST(JsonDoCanal, ItemKeepsKeyOrderNullsAndTimesAsFloatingPoint) {
    EXPECT_EQ(texto_json(item_exemplo()),
              R"({"caminho":"/dados/Relatório \"final\".XLSX","nome":"Relatório \"final\".XLSX",)"
              R"("pasta":"/dados","extensao":"xlsx","ePasta":false,)"
              R"("bytes":18446744073709551615,"modificado":1700000000123.0,"criado":null})");

    // Fields left out take their defaults: pasta and extensao print as empty strings and bytes as
    // null. A time of zero prints as 0.0, so it stays distinct from a missing time, which is null.
    ItemFicheiro pasta{
        .caminho = "C:\\", .nome = "C:\\", .e_pasta = true, .modificado = 0.0, .criado = 1.0};
    EXPECT_EQ(texto_json(pasta),
              R"({"caminho":"C:\\","nome":"C:\\","pasta":"","extensao":"","ePasta":true,)"
              R"("bytes":null,"modificado":0.0,"criado":1.0})");
}

TEST(JsonDoCanal, EveryEntryVariantWritesAllItsKeysInOrder) {
    const ItemFicheiro vazio{.caminho = "a", .nome = "a", .bytes = 0};
    const std::string item_vazio =
        R"({"caminho":"a","nome":"a","pasta":"","extensao":"","ePasta":false,"bytes":0,)"
        R"("modificado":null,"criado":null})";
    // Each row pairs an entry with its exact text, so a reordered or omitted key fails. The
    // clipboard rows keep absent and empty apart: no file list is null but an empty one is [], and
    // missing text is null but empty text is "".
    const struct {
        Entrada entrada;
        std::string json;
    } casos[] = {
        {EntradaFicheiros{{vazio}, {"/p", "/q"}, true, false},
         R"({"tipo":"ficheiros","itens":[)" + item_vazio +
             R"(],"pastas":["/p","/q"],"subpastas":true,"cortado":false})"},
        {EntradaFicheiros{}, R"({"tipo":"ficheiros","itens":[],"pastas":[],"subpastas":false,)"
                             R"("cortado":false})"},
        {EntradaFicheiro{"/x/Dados.CSV", "Dados.CSV"},
         R"({"tipo":"ficheiro","caminho":"/x/Dados.CSV","nome":"Dados.CSV"})"},
        {EntradaClipboard{std::nullopt, std::nullopt, std::vector<ItemFicheiro>{}},
         R"({"tipo":"clipboard","html":null,"texto":null,"ficheiros":[]})"},
        {EntradaClipboard{"<table>\n<tr><td>ç</td></tr></table>", "", std::nullopt},
         R"({"tipo":"clipboard","html":"<table>\n<tr><td>ç</td></tr></table>","texto":"",)"
         R"("ficheiros":null})"},
        {EntradaClipboard{std::nullopt, "a\tb\u0001", std::nullopt},
         R"({"tipo":"clipboard","html":null,"texto":"a\tb\u0001","ficheiros":null})"},
        {EntradaNada{"Nada copiado — selecione algo…"},
         R"({"tipo":"nada","motivo":"Nada copiado — selecione algo…"})"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(texto_json(caso.entrada), caso.json);
        // The same literal must also come out of the tree route; otherwise the comparison in the
        // next test could pass with both writers wrong in the same way.
        EXPECT_EQ(texto_json(teste::para_json(caso.entrada)), caso.json);
    }
}

TEST(JsonDoCanal, DirectWriterMatchesTheDumpOfTheTree) {
    // Besides escapes and control characters, this holds malformed UTF-8: a stray byte, sequences
    // cut short, an overlong form, a surrogate and a value past the last code point.
    const char* textos[] = {
        "",      "a\"b\\c/", "\x01\x1f\x7f\b\f\n\r\t", "ção 𝄞 €",          "\xff",
        "a\xc3", "\xc0\xaf", "\xed\xa0\x80",           "\xf4\x90\x80\x80", "ok\xe2\x82"};
    // Whole, fractional, negative, very large and not-a-number times, where two number formatters
    // are most likely to disagree.
    const std::optional<double> tempos[] = {
        std::nullopt,      0.0,  1.0,   1.5,          -1.0,
        999999999999999.0, 1e15, 1e300, std::nan(""), 1734567890123.0};
    // Ten texts by ten times give 100 comparisons. No literal is expected here; the tree's dump
    // decides what is right.
    for (const char* t : textos) {
        for (const auto& tempo : tempos) {
            const Entrada e = EntradaClipboard{
                t, t,
                std::vector<ItemFicheiro>{
                    {.caminho = t, .nome = t, .bytes = 42, .modificado = tempo, .criado = tempo}}};
            EXPECT_EQ(texto_json(e), texto_json(teste::para_json(e))) << t;
        }
    }
}

TEST(JsonDoCanal, InvalidUtf8InAPathIsReplacedNotFatal) {
    ItemFicheiro item{.caminho = "/x/\xff.txt", .nome = "\xff.txt", .pasta = "/x"};
    // The single bad byte becomes the three bytes of U+FFFD. The 30 bytes compared are 12 up to
    // the opening quote of the path, 10 of repaired path, 2 for its closing quote and comma, and 6
    // for the next key.
    EXPECT_EQ(texto_json(item).substr(0, 30), "{\"caminho\":\"/x/\xEF\xBF\xBD.txt\",\"nome\"");
}

TEST(Entregar, StoresEmitsThenRestoresShowsAndFocuses) {
    Estado estado;
    ShellMemoria shell;
    entregar(estado, shell, EntradaNada{"x"});
    // The notes are compared as one ordered list, so the event must go out before the window is
    // restored, shown and focused.
    EXPECT_EQ(shell.notas(),
              (std::vector<std::string>{R"(evento ravoqt:entrada {"tipo":"nada","motivo":"x"})",
                                        "restaurar", "mostrar", "focar"}));
    EXPECT_EQ(estado.entrada_pendente.ler(), Entrada{EntradaNada{"x"}});
}

TEST(Entregar, WithoutTheWindowTheEntryStillWaitsForThePage) {
    Estado estado;
    ShellMemoria shell;
    // With no window just one note is left, yet the entry must still be stored, since a page that
    // loads later asks for it with entrada_inicial.
    shell.tem_janela = false;
    entregar(estado, shell, EntradaNada{"x"});
    EXPECT_EQ(shell.notas().size(), 1U);
    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "entrada_inicial", "{}")).texto,
              R"({"tipo":"nada","motivo":"x"})");
}

TEST(Comandos, EntradaInicialGivesTheLatestDeliveryOnce) {
    Estado estado;
    ShellMemoria shell;
    // An empty argument text is accepted like "{}", and with nothing delivered the answer is the
    // JSON null, not an error.
    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "entrada_inicial", "")).texto,
              "null");
    entregar(estado, shell, EntradaNada{"primeira"});
    // The second delivery replaces the first: there is one pending slot, not a queue. The first
    // question gets b.csv and the next one null.
    entregar(estado, shell, EntradaFicheiro{"/a/b.csv", "b.csv"});
    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "entrada_inicial", "{}")).texto,
              R"({"tipo":"ficheiro","caminho":"/a/b.csv","nome":"b.csv"})");
    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "entrada_inicial", "{}")).texto,
              "null");
}

TEST(Comandos, HidingTheWindowDropsThePendingEntry) {
    Estado estado;
    ShellMemoria shell;
    entregar(estado, shell, EntradaFicheiro{"/a/b.csv", "b.csv"});
    despachar(estado, shell, "esconder", "{}");
    // A page loaded again after its grid was closed shows the waiting screen, not that grid.
    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "entrada_inicial", "{}")).texto,
              "null");
}

TEST(Comandos, ShortcutLabelHideAndEmptyListing) {
    Estado estado;
    ShellMemoria shell;
    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "atalho_ativo", "{}")).texto,
              R"("Ctrl+Shift+Alt+C")");
    // The label is read from the state at each call, so a change shows at once. It is a JSON
    // string, hence the quotes in the expected text.
    estado.atalho.por("Win+Z");
    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "atalho_ativo", "{}")).texto,
              R"("Win+Z")");

    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "esconder", "{}")).texto, "null");
    shell.tem_janela = false;
    EXPECT_EQ(std::get<RespostaJson>(despachar(estado, shell, "esconder", "{}")).texto, "null");
    // Both calls answered null, but only the one made while a window existed reached the shell.
    // The shortcut queries left no note either.
    EXPECT_EQ(shell.notas(), std::vector<std::string>{"esconder"});

    EXPECT_EQ(std::get<RespostaJson>(
                  despachar(estado, shell, "listar", R"({"caminhos":[],"subpastas":true})"))
                  .texto,
              R"({"tipo":"ficheiros","itens":[],"pastas":[],"subpastas":true,"cortado":false})");
}

TEST(Comandos, ReadFileAnswersBytesOrRejectsWithTheSystemError) {
    teste::PastaTemporaria pasta;
    // The explicit length keeps the NUL, which would otherwise end the string after one byte. With
    // the 0xFF byte it shows that the content comes back raw, not as text.
    const std::string conteudo("a\0\xff\n", 4);
    const auto ficheiro = pasta.ficheiro("dados.bin", conteudo);
    Estado estado;
    ShellMemoria shell;
    const nlohmann::json args{{"caminho", ficheiro}};
    const auto lido =
        std::get<RespostaBytes>(despachar(estado, shell, "ler_ficheiro", args.dump()));
    EXPECT_EQ(std::string(lido.bytes.begin(), lido.bytes.end()), conteudo);

    const auto falta = pasta.caminho("não há.csv");
    const auto rejeitado = std::get<Rejeicao>(
        despachar(estado, shell, "ler_ficheiro", nlohmann::json{{"caminho", falta}}.dump()));
    // A failed read is a Rejeicao carrying the path and the system's message, a different
    // alternative from the ErroShell given for malformed calls.
    EXPECT_EQ(rejeitado.texto, falta + ": No such file or directory (os error 2)");
}

TEST(Comandos, UnknownCommandsAndBadArgumentsAreTheShellsOwnErrors) {
    // The rows cover an unknown name, arguments that are not an object or not JSON, missing keys
    // and wrong types, including one bad element in an otherwise good list.
    const struct {
        std::string_view comando;
        std::string_view argumentos;
    } casos[] = {
        {"apagar_tudo", "{}"},
        {"entrada_inicial", "[]"},
        {"entrada_inicial", "{"},
        {"listar", R"({"subpastas":false})"},
        {"listar", R"({"caminhos":"/tmp","subpastas":false})"},
        {"listar", R"({"caminhos":["/tmp",1],"subpastas":false})"},
        {"listar", R"({"caminhos":[]})"},
        {"listar", R"({"caminhos":[],"subpastas":"true"})"},
        {"ler_ficheiro", "{}"},
        {"ler_ficheiro", R"({"caminho":null})"},
        {"ler_ficheiro", R"({"caminho":["/etc/hostname"]})"},
    };
    for (const auto& caso : casos) {
        Estado estado;
        ShellMemoria shell;
        // The entry acts as a witness: entrada_inicial with "[]" or "{" would empty the slot if
        // its handler ran before the arguments were checked.
        entregar(estado, shell, EntradaNada{"fica"});
        const auto resposta = despachar(estado, shell, caso.comando, caso.argumentos);
        EXPECT_TRUE(std::holds_alternative<ErroShell>(resposta))
            << caso.comando << " " << caso.argumentos;
        // The handler did not run: the pending entry is still there.
        EXPECT_TRUE(estado.entrada_pendente.ler().has_value()) << caso.comando;
    }
}

}  // namespace
}  // namespace ravoqt
