/*
 * Exercises the binary body that carries a clipboard copy, first through its parser alone and then
 * through the registered operation that writes to the clipboard. A body is the tag RQC1, two
 * little-endian 32-bit lengths, then the text and the optional HTML. Malformed bodies are built by
 * hand with corpo, well-formed ones with corpo_pedido_copia. For the operation, OperacoesGravadas
 * stands in for the web server and a fake clipboard records the writes, so a case can compare both
 * the answer and the side effect.
 */
#include "pedido_copia.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "definicoes.hpp"
#include "duplos/servicos.hpp"

namespace ravoqt {
namespace {

using namespace std::string_literals;

// A body with the header written by hand, so that its lengths may lie.
std::string corpo(std::uint32_t n, std::uint32_t m, const std::string& resto) {
    // n is the byte length of the text and m that of the HTML; m = 0xFFFFFFFF means there is no
    // HTML, while m = 0 means an empty one.
    std::string c = "RQC1";
    for (const std::uint32_t v : {n, m}) {
        // Lowest byte first: 9 becomes 09 00 00 00, whatever the byte order of the machine.
        for (unsigned k = 0; k < 4; ++k) c += static_cast<char>((v >> (8U * k)) & 0xFFU);
    }
    return c + resto;
}

TEST(LerPedidoCopia, ReadsGoodBodiesAndRefusesBadOnes) {
    struct Caso {
        const char* nome;
        std::string corpo;
        std::optional<PedidoCopia> esperado;  // nullopt: the shell's error
    };
    // Lengths count bytes, not characters: "Pão\tló\n" is 9 because ã and ó take two each. They
    // must add up to exactly what follows the header. Text and HTML are checked as UTF-8
    // separately, so with n = 2 and m = 1 the bytes P C3 A3 fail, although together they spell
    // "Pã". The pair of 0xFFFFFFF0 lengths has a sum that does not fit in 32 bits, so a check that
    // wraps would be caught.
    const Caso casos[] = {
        {"text and HTML", corpo(9, 28, "Pão\tló\n<table><td>Pão</td></table>"),
         PedidoCopia{"Pão\tló\n", "<table><td>Pão</td></table>"}},
        {"text alone", corpo(1, 0xFFFFFFFFU, "a"), PedidoCopia{"a", std::nullopt}},
        {"empty HTML is still HTML", corpo(1, 0, "a"), PedidoCopia{"a", ""s}},
        {"empty text", corpo(0, 0xFFFFFFFFU, ""), PedidoCopia{"", std::nullopt}},
        {"NUL and four-byte characters", corpo(7, 4, "a\0b\xF0\x9F\x98\x80"s + "<b>\0"s),
         PedidoCopia{"a\0b\xF0\x9F\x98\x80"s, "<b>\0"s}},
        {"empty body", "", std::nullopt},
        {"JSON", R"({"texto":"a","html":null})", std::nullopt},
        {"header cut short", corpo(1, 1, "").substr(0, 10), std::nullopt},
        {"other tag", "RQC2" + corpo(1, 0xFFFFFFFFU, "a").substr(4), std::nullopt},
        {"text cut short", corpo(5, 0xFFFFFFFFU, "abc"), std::nullopt},
        {"HTML cut short", corpo(1, 5, "a<b>"), std::nullopt},
        {"bytes after the HTML", corpo(1, 1, "ab!"), std::nullopt},
        {"bytes after text without HTML", corpo(1, 0xFFFFFFFFU, "ab"), std::nullopt},
        {"lengths past the end", corpo(0xFFFFFFF0U, 0xFFFFFFF0U, "a"), std::nullopt},
        {"text ends mid-character", corpo(2, 0xFFFFFFFFU, "P\xC3"), std::nullopt},
        {"character split across text and HTML", corpo(2, 1, "P\xC3\xA3"), std::nullopt},
        {"overlong form in the text", corpo(2, 0xFFFFFFFFU, "\xC0\x80"), std::nullopt},
        {"surrogate in the HTML", corpo(0, 3, "\xED\xA0\x80"), std::nullopt},
        {"past U+10FFFF", corpo(4, 0xFFFFFFFFU, "\xF4\x90\x80\x80"), std::nullopt},
        {"stray byte after an ASCII run", corpo(9, 0xFFFFFFFFU, "abcdefgh\xFF"), std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = ler_pedido_copia(c.corpo);
        if (c.esperado) {
            // The streamed text is evaluated only when the assertion fails, so std::get does not
            // throw on a good body.
            ASSERT_TRUE(std::holds_alternative<PedidoCopia>(r)) << std::get<ErroShell>(r).texto;
            EXPECT_EQ(std::get<PedidoCopia>(r), *c.esperado);
        } else {
            ASSERT_TRUE(std::holds_alternative<ErroShell>(r));
            EXPECT_TRUE(std::get<ErroShell>(r).texto.starts_with("invalid args")) << c.nome;
        }
    }
}

TEST(LerPedidoCopia, ReadsALargeCopyExactlyAndRefusesOneOverTheCap) {
    std::string texto;
    std::string html = "<table>";
    for (int i = 0; i < 5000; ++i) {
        // Each row mixes ASCII with a three-byte and a four-byte character, so multi-byte
        // sequences fall at many different offsets.
        texto += "ficheiro-" + std::to_string(i) + "\t\"€\"\t\xF0\x9F\x98\x80\n";
        html += "<tr><td>ficheiro-" + std::to_string(i) + "</td><td>&quot;€&quot;</td></tr>";
    }
    const auto r = ler_pedido_copia(corpo_pedido_copia(texto, html));
    ASSERT_TRUE(std::holds_alternative<PedidoCopia>(r));
    EXPECT_EQ(std::get<PedidoCopia>(r), (PedidoCopia{texto, html}));

    // A body of exactly the cap is read; one byte more is refused.
    const std::string no_limite(maximo_copia - cabecalho_copia, 'a');
    // The cap covers the header too: the text is maximo_copia - cabecalho_copia bytes long, which
    // brings the whole body to exactly maximo_copia.
    EXPECT_TRUE(std::holds_alternative<PedidoCopia>(
        ler_pedido_copia(corpo_pedido_copia(no_limite, std::nullopt))));
    EXPECT_TRUE(std::holds_alternative<ErroShell>(
        ler_pedido_copia(corpo_pedido_copia(no_limite + 'a', std::nullopt))));
}

// The page's operations as the web server keeps them; each answer is recorded as it comes.
class OperacoesGravadas final : public Operacoes {
  public:
    void registar_operacao(std::string nome, OperacaoShell operacao) override {
        // Registering a name again replaces the earlier operation.
        operacoes_[std::move(nome)] = std::move(operacao);
    }
    std::vector<Resposta> invocar(const std::string& nome, std::string corpo) {
        std::vector<Resposta> respostas;
        // at throws for a name that was never registered. The callback refers to the local vector,
        // so this helper suits only operations that answer before they return.
        operacoes_.at(nome)(std::move(corpo),
                            [&](Resposta r) { respostas.push_back(std::move(r)); });
        return respostas;
    }

  private:
    std::map<std::string, OperacaoShell> operacoes_;
};

TEST(EscritaClipboard, TheCopyOperationWritesWhatTheBodyHoldsAndAnswersOnce) {
    struct Caso {
        const char* nome;
        std::string corpo;
        // When set, the fake clipboard refuses the write with this text.
        std::optional<std::string> falha_escrita;
        std::vector<std::pair<std::string, std::optional<std::string>>> escritas;
        std::string resposta;  // "null", "rejeicao <text>" or "erro"
    };
    const Caso casos[] = {
        {"text and HTML",
         corpo_pedido_copia("Pão\t1\n", "<table><td>Pão</td></table>"),
         std::nullopt,
         {{"Pão\t1\n", "<table><td>Pão</td></table>"}},
         "null"},
        {"text alone stays without HTML",
         corpo_pedido_copia("a", std::nullopt),
         std::nullopt,
         {{"a", std::nullopt}},
         "null"},
        {"a refused write is the rejection's text",
         corpo_pedido_copia("a", "<b>a</b>"),
         "OpenClipboard falhou (os error 5)",
         {},
         "rejeicao OpenClipboard falhou (os error 5)"},
        {"a bad body writes nothing", R"({"texto":"a","html":null})", std::nullopt, {}, "erro"},
        {"lengths that do not add up write nothing",
         corpo(2, 0xFFFFFFFFU, "a"),
         std::nullopt,
         {},
         "erro"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Operations and clipboard are new for each case, so recorded writes do not carry over.
        OperacoesGravadas operacoes;
        duplos::EscritaClipboardFalsa escrita;
        escrita.falhar = c.falha_escrita;
        registar_escrita_clipboard(operacoes, escrita);
        const auto respostas = operacoes.invocar(std::string(operacao_escrever_clipboard), c.corpo);
        // Checked before front(), which needs an element; it also catches an operation that
        // answers twice or not at all.
        ASSERT_EQ(respostas.size(), 1U);
        const Resposta& r = respostas.front();
        if (c.resposta == "erro") {
            ASSERT_TRUE(std::holds_alternative<ErroShell>(r));
            EXPECT_TRUE(std::get<ErroShell>(r).texto.starts_with("invalid args"));
        } else if (c.resposta == "null") {
            ASSERT_TRUE(std::holds_alternative<RespostaJson>(r));
            EXPECT_EQ(std::get<RespostaJson>(r).texto, "null");
        } else {
            // Whatever is neither "erro" nor "null" is a rejection. Its text must reach the page
            // unchanged after the "rejeicao " prefix that the table adds.
            ASSERT_TRUE(std::holds_alternative<Rejeicao>(r));
            EXPECT_EQ("rejeicao " + std::get<Rejeicao>(r).texto, c.resposta);
        }
        // A refused write and a bad body both expect an empty list here.
        EXPECT_EQ(escrita.escritas, c.escritas);
    }
    // The page may call it by that name.
    EXPECT_TRUE(pagina_pode_invocar(operacao_escrever_clipboard));
}

}  // namespace
}  // namespace ravoqt
