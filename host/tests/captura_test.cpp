/*
 * Follows a capture from the clipboard's raw content to the entry delivered to the page. The early
 * tests take the pure steps: reading the StartHTML number, cutting the HTML, choosing between
 * files, HTML and text, and repairing and trimming text. The later ones run capturar on an
 * Ambiente, whose doubles script the front window, the clipboard's answers and its sequence
 * number, and record key batches, sleeps, log lines and window steps. Time is simulated, so waits
 * are checked as exact lists. Hooks on the doubles start a second capture inside the first, which
 * makes overlaps repeatable without threads.
 */
#include "captura.hpp"

#include <gtest/gtest.h>

#include "duplos/aplicacao.hpp"
#include "listagem.hpp"
#include "unicode.hpp"

namespace ravoqt {
namespace {

using duplos::Ambiente;
using std::chrono::milliseconds;

const std::string nada = std::string(motivo_nada_selecionado);
const std::string ocupado = std::string(motivo_clipboard_ocupado);

// A clipboard HTML block whose header is 55 bytes long whatever ten-character value it carries.
std::string bloco_html(const std::string& valor, const std::string& corpo) {
    // The 55 bytes are 13 for the version line, 22 for StartHTML with its ten characters, and 20
    // for EndHTML. A value of another length would shift the body and spoil the offsets used in
    // the tests.
    return "Version:0.9\r\nStartHTML:" + valor + "\r\nEndHTML:0000000000\r\n" + corpo;
}
// Eleven bytes, because á takes two. They sit at positions 5 and 6 of the body, so in a whole
// block at 60 and 61.
const std::string corpo = "<b>olá</b>";
const std::size_t tamanho_cabecalho = bloco_html("0000000000", "").size();

TEST(HtmlDoClipboard, StartHtmlShapes) {
    // The literal offsets in the table hold only for this header length, so the test stops here if
    // it changes.
    ASSERT_EQ(tamanho_cabecalho, 55U);
    struct Caso {
        const char* valor;
        bool corta;  // true: the body only; false: the whole block
    };
    const Caso casos[] = {
        {"0000000055", true},                          // zero-padded
        {"+000000055", true},                          // leading plus
        {"  00000055", true},                          // white space around
        {"00000055  ", true},  {"-000000055", false},  // minus sign
        {"00000000x5", false},                         // letters
        {"0x00000037", false}, {"+         ", false},  // a sign without digits
        {"          ", false}, {"0000000000", false},  // zero
        {"0000000999", false},                         // beyond the end
        {"0000000061", false},                         // inside the two bytes of "á"
    };
    // An unusable offset is not an error: the whole block, header included, comes back.
    for (const auto& caso : casos) {
        const std::string bloco = bloco_html(caso.valor, corpo);
        EXPECT_EQ(html_do_clipboard(bloco), caso.corta ? corpo : bloco) << caso.valor;
    }
    // The offset of the last byte's end: nothing left, so no HTML.
    const std::string no_fim = std::to_string(tamanho_cabecalho + corpo.size());
    EXPECT_EQ(html_do_clipboard(bloco_html(std::string(10 - no_fim.size(), '0') + no_fim, corpo)),
              std::nullopt);
}

TEST(HtmlDoClipboard, HeaderLineRules) {
    // Past 64 bits, or at the largest value (far beyond the end): the whole text.
    for (const std::string valor :
         {"18446744073709551616", "18446744073709551615", "99999999999999999999999"}) {
        const std::string bloco = "StartHTML:" + valor + "\n" + corpo;
        EXPECT_EQ(html_do_clipboard(bloco), bloco) << valor;
    }
    // Case-sensitive name; the line must begin with it; only the first such line counts.
    EXPECT_EQ(html_do_clipboard("starthtml:0000000021\n<p>x</p>"),
              "starthtml:0000000021\n<p>x</p>");
    // The leading space means the line does not begin with the name, so the text comes back uncut.
    EXPECT_EQ(html_do_clipboard(" StartHTML:12\n<p>x</p>"), " StartHTML:12\n<p>x</p>");
    // The first line is 13 bytes with its newline, so offset 13 cuts exactly after it. The second
    // header line is left in the result and its 0 is not used.
    EXPECT_EQ(html_do_clipboard("StartHTML:13\nStartHTML:0\n<p>x</p>"), "StartHTML:0\n<p>x</p>");
    // A bad number on the first matching line does not pass the search on to the next. Using the
    // 29 would have cut one byte into the tag and left "p>".
    EXPECT_EQ(html_do_clipboard("StartHTML:junk\nStartHTML:29\n<p>"),
              "StartHTML:junk\nStartHTML:29\n<p>");
    // No header at all (the Linux text/html target).
    EXPECT_EQ(html_do_clipboard("<table><tr><td>1</td></tr></table>"),
              "<table><tr><td>1</td></tr></table>");
}

TEST(HtmlDoClipboard, NulsBlanksAndBadBytes) {
    EXPECT_EQ(html_do_clipboard(bloco_html("0000000055", corpo + std::string(3, '\0'))), corpo);
    // White space and NULs alone count as no HTML, which lets the caller fall back to the text.
    EXPECT_EQ(html_do_clipboard(std::string(" \r\n\t\0\0", 6)), std::nullopt);
    EXPECT_EQ(html_do_clipboard(bloco_html("0000000055", std::string(" \n\0", 3))), std::nullopt);
    EXPECT_EQ(html_do_clipboard(""), std::nullopt);
    // Each of the two bad bytes gets its own replacement: 0xFF cannot start a character, and 0xC3
    // is cut short by the "<".
    EXPECT_EQ(html_do_clipboard("<p>\xff\xc3</p>"), "<p>\uFFFD\uFFFD</p>");
    // A NUL inside is kept; only trailing ones go.
    EXPECT_EQ(html_do_clipboard(std::string("<p>a\0b</p>\0", 11)), std::string("<p>a\0b</p>", 10));
}

TEST(StartHtml, Numbers) {
    EXPECT_EQ(ler_start_html("0000000105"), 105U);
    EXPECT_EQ(ler_start_html("+7"), 7U);
    EXPECT_EQ(ler_start_html("\t 42 \r"), 42U);
    // The largest 64-bit value is still read; one more, in the list below, is refused rather than
    // wrapped round to zero.
    EXPECT_EQ(ler_start_html("18446744073709551615"), 18446744073709551615ULL);
    // Signs other than a single plus, inner spaces and other notations are refused. "-0" is
    // refused too, although its value would fit.
    for (const char* mau :
         {"", "+", "-1", "-0", "++1", "1 2", "1e3", "0x10", "18446744073709551616"}) {
        EXPECT_EQ(ler_start_html(mau), std::nullopt) << mau;
    }
}

// One clipboard content, the entry it must become and the summary the log prints for that entry.
struct CasoClipboard {
    const char* nome;
    ConteudoClipboard conteudo;
    Entrada esperada;
    const char* resumo;
};

// Builds an item from the path alone, without touching the disk, and leaves the other fields at
// their defaults. The name starts after the last slash or backslash: "/tmp/a.csv" gives "a.csv".
// With neither present, npos + 1 wraps to 0 and the whole path is the name.
ItemFicheiro item(const std::string& caminho) {
    ItemFicheiro i;
    i.caminho = caminho;
    i.nome = caminho.substr(caminho.find_last_of("/\\") + 1);
    return i;
}

TEST(EntradaDoClipboard, PriorityAndShapes) {
    const std::string bloco = bloco_html("0000000055", "<table><tr><td>1</td></tr></table>");
    // Files come first, then HTML, then text. A file list wins even when every path in it has
    // vanished, so the second row gives an empty list and not the HTML beside it. The texto figure
    // counts bytes: "  olá \n" is seven characters but 8 bytes.
    const CasoClipboard casos[] = {
        {"files win over text; a vanished path is left out",
         {{"/tmp/a.csv", "/tmp/sumiu", "/tmp/b"}, std::nullopt, "texto"},
         EntradaClipboard{std::nullopt, std::nullopt,
                          std::vector<ItemFicheiro>{item("/tmp/a.csv"), item("/tmp/b")}},
         "2 ficheiros"},
        {"every path vanished: an empty list",
         {{"/tmp/sumiu"}, bloco, "x"},
         EntradaClipboard{std::nullopt, std::nullopt, std::vector<ItemFicheiro>{}},
         "0 ficheiros"},
        {"HTML and text",
         {{}, bloco, "1"},
         EntradaClipboard{"<table><tr><td>1</td></tr></table>", "1", std::nullopt},
         "html=true texto=1"},
        {"HTML without text: empty text, not absent",
         {{}, bloco, std::nullopt},
         EntradaClipboard{"<table><tr><td>1</td></tr></table>", "", std::nullopt},
         "html=true texto=0"},
        {"blank HTML falls to the text, kept untrimmed",
         {{}, std::string(" \0\0", 3), "  olá \n"},
         EntradaClipboard{std::nullopt, "  olá \n", std::nullopt},
         "html=false texto=8"},
        {"blank HTML and blank text",
         {{}, std::string("\r\n\0", 3), " \n\t "},
         EntradaNada{nada},
         "nada"},
        {"blank text alone", {{}, std::nullopt, "   \r\n  \n"}, EntradaNada{nada}, "nada"},
        {"text cut at its NUL",
         {{}, std::nullopt, std::string("a\tb\0lixo", 8)},
         EntradaClipboard{std::nullopt, "a\tb", std::nullopt},
         "html=false texto=3"},
        {"a NUL first leaves nothing",
         {{}, std::nullopt, std::string("\0abc", 4)},
         EntradaNada{nada},
         "nada"},
        {"nothing at all", {}, EntradaNada{nada}, "nada"},
    };
    // Stands in for the disk lookup; nullopt means that the path no longer exists.
    const auto item_de = [](const std::string& c) -> std::optional<ItemFicheiro> {
        if (c == "/tmp/sumiu") return std::nullopt;
        return item(c);
    };
    for (const auto& caso : casos) {
        const Entrada entrada = entrada_do_clipboard(caso.conteudo, item_de);
        EXPECT_EQ(entrada, caso.esperada) << caso.nome;
        EXPECT_EQ(resumo_captura(entrada), caso.resumo) << caso.nome;
    }
    // No content at all means the clipboard could not be read, which has its own reason, unlike
    // one that was read and found empty.
    EXPECT_EQ(entrada_do_clipboard(std::nullopt, item_de), Entrada{EntradaNada{ocupado}});
}

// A clipboard file list longer than a listing: only as many items as a listing shows are made,
// and the entry is a listing marked cut, so that the page says so.
TEST(EntradaDoClipboard, AFileListLongerThanAListingIsCutWithTheListingsNotice) {
    std::size_t pedidos = 0;
    const auto item_de = [&pedidos](const std::string& c) -> std::optional<ItemFicheiro> {
        ++pedidos;
        return item(c);
    };
    // Two ways to be too long: five paths over the limit, or exactly the limit with the reader
    // having already dropped the rest. In the second case only ficheiros_cortados tells.
    for (const bool cortado_ao_ler : {false, true}) {
        ConteudoClipboard lido;
        for (std::size_t i = 0; i < limite_da_listagem + (cortado_ao_ler ? 0 : 5); ++i) {
            lido.ficheiros.push_back("/tmp/f" + std::to_string(i));
        }
        lido.ficheiros_cortados = cortado_ao_ler;
        // The lambda keeps one counter for both rounds, so it must start again from zero.
        pedidos = 0;
        const Entrada entrada = entrada_do_clipboard(lido, item_de);
        const auto* listagem = std::get_if<EntradaFicheiros>(&entrada);
        ASSERT_NE(listagem, nullptr) << cortado_ao_ler;
        EXPECT_TRUE(listagem->cortado);
        EXPECT_EQ(listagem->itens.size(), limite_da_listagem);
        // Lookups stop at the limit; the five extra paths are not even asked about.
        EXPECT_EQ(pedidos, limite_da_listagem);
        EXPECT_TRUE(listagem->pastas.empty());
        EXPECT_EQ(resumo_captura(entrada), "20000 ficheiros");
    }
    // Exactly as many: the clipboard's own shape.
    ConteudoClipboard cheio;
    // A full list without the flag is complete, so it must not be marked as cut.
    cheio.ficheiros.assign(limite_da_listagem, "/tmp/f");
    EXPECT_TRUE(std::holds_alternative<EntradaClipboard>(entrada_do_clipboard(cheio, item_de)));
}

TEST(Unicode, FileNamesAndLossyDecoding) {
    EXPECT_EQ(utf16_para_utf8(u"C:\\Dados\\ol\u00e1.csv"), "C:\\Dados\\olá.csv");
    EXPECT_EQ(utf16_para_utf8(u"\U0001F600"), "\U0001F600");
    // A high and a low surrogate, each without its partner: each becomes one U+FFFD and the
    // letters around them survive.
    const char16_t sozinho[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    EXPECT_EQ(utf16_para_utf8(sozinho), "a\uFFFDb\uFFFD");
    const char16_t no_fim[] = {u'a', 0xD83D, 0};
    EXPECT_EQ(utf16_para_utf8(no_fim), "a\uFFFD");

    EXPECT_EQ(utf8_reparado("olá \U0001F600"), "olá \U0001F600");
    // In the next three lines each byte is replaced separately, because none of these sequences
    // could begin a valid character. A sequence that begins well but is cut short gets a single
    // replacement.
    EXPECT_EQ(utf8_reparado("\xC0\xAF"), "\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(utf8_reparado("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // a surrogate
    EXPECT_EQ(utf8_reparado("\xF4\x90\x80\x80"), "\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(utf8_reparado("a\xE2\x82"), "a\uFFFD");  // cut short: one replacement
    EXPECT_EQ(utf8_reparado("\xE2\x82x"), "\uFFFDx");
    // The conversion to UTF-16 repairs bad bytes as well, and a character beyond 16 bits becomes a
    // surrogate pair.
    EXPECT_EQ(utf8_para_utf16("a\xFF\U0001F600"), u"a\uFFFD\U0001F600");
}

TEST(Aparar, UnicodeWhiteSpace) {
    // No-break, ideographic and line-separator spaces are trimmed from the ends, while the space
    // inside stays.
    EXPECT_EQ(aparar(" \t\r\n\u00A0\u3000x y\u2028 "), "x y");
    EXPECT_EQ(aparar("\u00A0"), "");
    EXPECT_EQ(aparar("á"), "á");
}

// Captures, through the doubles.

ConteudoClipboard so_texto(std::string t) {
    return ConteudoClipboard{{}, std::nullopt, std::move(t)};
}

TEST(Capturar, CopiesFromTheProgramInFrontWaitsForTheClipboardAndDelivers) {
    Ambiente a;
    a.nossa = 42;
    // The front window differs from ours, so the keys are sent. A negative handle must also reach
    // the log with its sign.
    a.clipboard.frente = -5;
    a.clipboard.muda_na_leitura = 4;  // the 1st read is before the keys; the 3rd poll sees it
    a.clipboard.respostas = {ConteudoClipboard{{}, bloco_html("0000000055", "<p>1</p>"), "abc"}};
    capturar(a.app);

    ASSERT_EQ(a.teclado.lotes.size(), 1U);
    const std::vector<EventoTecla>& lote = a.teclado.lotes[0];
    ASSERT_EQ(lote.size(), 11U);
    // Five codes are released before 0x11 goes down for the copy, so keys still held from the
    // shortcut do not mix with it. Every press in the batch has a later release, which leaves
    // nothing held down.
    const std::pair<int, bool> esperado[] = {
        {0xE8, true},  {0xE8, false}, {0x10, false}, {0x12, false}, {0x5B, false}, {0x5C, false},
        {0x11, false}, {0x11, true},  {0x43, true},  {0x43, false}, {0x11, false}};
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(lote[i].codigo, esperado[i].first) << i;
        EXPECT_EQ(lote[i].premida, esperado[i].second) << i;
    }
    // 40 ms before the keys, three polls of 20 ms until the sequence number moves, then 60 ms for
    // the clipboard to settle: 160 ms in all.
    EXPECT_EQ(a.relogio.sonos,
              (std::vector<milliseconds>{milliseconds(40), milliseconds(20), milliseconds(20),
                                         milliseconds(20), milliseconds(60)}));
    EXPECT_EQ(a.log, std::vector<std::string>{
                         "atalho: frente=-5 nossa=Some(42) seq 7→8 lido=html=true texto=3"});
    const Entrada esperada = EntradaClipboard{"<p>1</p>", "abc", std::nullopt};
    EXPECT_EQ(a.estado.entrada_pendente.ler(), esperada);
    EXPECT_EQ(a.shell.payloads("ravoqt:entrada"), std::vector<std::string>{texto_json(esperada)});
    EXPECT_EQ(a.shell.passos(), (std::vector<std::string>{"restaurar", "mostrar", "focar"}));
}

TEST(Capturar, ACopyThatNeverLandsStillReadsAfterNineHundredMilliseconds) {
    Ambiente a;  // our window's handle unknown: keys are always sent
    a.clipboard.frente = 99;
    a.clipboard.respostas = {so_texto("antigo")};
    capturar(a.app);
    EXPECT_EQ(a.teclado.lotes.size(), 1U);
    // One wait of 40 ms, 40 polls of 20 ms and one of 60 ms make 42 sleeps and 900 ms. The
    // sequence number stays at 7, and the old content is delivered all the same.
    EXPECT_EQ(a.relogio.sonos.size(), 42U);
    EXPECT_EQ(a.relogio.total(), milliseconds(900));
    EXPECT_EQ(a.log, std::vector<std::string>{
                         "atalho: frente=99 nossa=None seq 7→7 lido=html=false texto=6"});
    EXPECT_EQ(a.estado.entrada_pendente.ler(),
              Entrada(EntradaClipboard{std::nullopt, "antigo", std::nullopt}));
}

TEST(Capturar, OwnWindowInFrontReadsAtOnceWithoutKeys) {
    Ambiente a;
    a.nossa = 42;
    a.clipboard.frente = 42;
    a.clipboard.respostas = {so_texto("x")};
    capturar(a.app);
    // Copying from our own window makes no sense here, so both the keys and the waits that go with
    // them are skipped.
    EXPECT_TRUE(a.teclado.lotes.empty());
    EXPECT_TRUE(a.relogio.sonos.empty());
    EXPECT_EQ(a.log[0], "atalho: frente=42 nossa=Some(42) seq 7→7 lido=html=false texto=1");
}

TEST(Capturar, BusyClipboardIsTriedTwentyOneTimes) {
    Ambiente a;
    a.nossa = 1;
    a.clipboard.frente = 1;
    a.clipboard.respostas = {std::nullopt};
    capturar(a.app);
    EXPECT_EQ(a.clipboard.limites.size(), 21U);
    // The first attempt is immediate, and a 5 ms sleep comes before each of the other 20. Having
    // our window in front keeps the copy's own waits out of this list.
    EXPECT_EQ(a.relogio.sonos, std::vector<milliseconds>(20, milliseconds(5)));
    EXPECT_EQ(a.estado.entrada_pendente.ler(), Entrada(EntradaNada{ocupado}));
    EXPECT_EQ(a.log[0], "atalho: frente=1 nossa=Some(1) seq 7→7 lido=nada");

    // Free at the third attempt.
    Ambiente b;
    b.nossa = 1;
    b.clipboard.frente = 1;
    b.clipboard.respostas = {std::nullopt, std::nullopt, so_texto("ok")};
    capturar(b.app);
    EXPECT_EQ(b.clipboard.limites.size(), 3U);
    EXPECT_EQ(b.estado.entrada_pendente.ler(),
              Entrada(EntradaClipboard{std::nullopt, "ok", std::nullopt}));
}

TEST(Capturar, AnOwnerThatNeverAnswersIsBoundedInTime) {
    Ambiente a;
    a.nossa = 1;
    a.clipboard.frente = 1;
    a.clipboard.respostas = {std::nullopt};
    // Every read waits out the time it was given.
    a.clipboard.ao_ler = [&] { a.relogio.avancar(a.clipboard.limites.back()); };
    capturar(a.app);
    // The first read uses up the whole time allowed, so no second attempt follows. The count of 21
    // applies only when reads fail quickly.
    EXPECT_EQ(a.clipboard.limites, std::vector<milliseconds>{limite_leitura_clipboard});
    EXPECT_EQ(a.estado.entrada_pendente.ler(), Entrada(EntradaNada{ocupado}));
}

TEST(Capturar, FilesOnTheClipboardBecomeItems) {
    Ambiente a;
    a.desaparecidos = {"/home/u/apagado.txt"};
    a.clipboard.respostas = {
        ConteudoClipboard{{"/home/u/a.csv", "/home/u/apagado.txt"}, std::nullopt, std::nullopt}};
    capturar(a.app);
    const auto pendente = a.estado.entrada_pendente.ler();
    ASSERT_TRUE(pendente.has_value());
    const auto& clip = std::get<EntradaClipboard>(*pendente);
    ASSERT_TRUE(clip.ficheiros.has_value());
    ASSERT_EQ(clip.ficheiros->size(), 1U);
    EXPECT_EQ((*clip.ficheiros)[0].caminho, "/home/u/a.csv");
    // The summary counts the items made, not the paths on the clipboard: two paths, one of them
    // gone, give 1.
    EXPECT_TRUE(a.log[0].ends_with(" lido=1 ficheiros"));
}

// Presses quicker than a capture: the keys of one go to whichever window has the focus when they
// arrive, so another capture's delivery must not bring our window forward meanwhile, and a capture
// that finds our window in front by the time it would send them sends none.
TEST(Capturar, OverlappingCapturesKeepTheCopyAwayFromOurWindow) {
    Ambiente a;
    a.nossa = 42;
    a.clipboard.frente = -5;
    a.clipboard.muda_na_leitura = 3;
    a.clipboard.respostas = {so_texto("de a")};
    Ambiente b;  // pressed again while `a` waits before its keys; its own copy lands at once
    b.nossa = 42;
    b.clipboard.frente = -5;
    b.clipboard.muda_na_leitura = 3;
    b.clipboard.respostas = {so_texto("de b")};
    // The inner capture runs to its end inside the sleep of the outer one, on the same thread, so
    // capturar must not hold a non-recursive lock while it waits. The log test lets b run once
    // only.
    a.relogio.ao_dormir = [&](milliseconds d) {
        if (d == espera_antes_de_copiar && b.log.empty()) capturar(b.app);
    };
    capturar(a.app);
    EXPECT_EQ(b.teclado.lotes.size(), 1U);
    EXPECT_EQ(b.shell.payloads("ravoqt:entrada").size(), 1U);
    // The two environments share no double, so the mark that a copy is under way must live outside
    // Ambiente. The event still goes out; only the window steps are held back.
    EXPECT_TRUE(b.shell.passos().empty()) << "b brought the window forward while a copied";
    EXPECT_EQ(a.teclado.lotes.size(), 1U);
    EXPECT_EQ(a.shell.passos(), (std::vector<std::string>{"restaurar", "mostrar", "focar"}));

    // Another capture delivers just as this one looks at the front window: it already counts as
    // copying, so the delivery leaves the window where it is.
    Ambiente d;
    d.nossa = 42;
    d.clipboard.frente = -5;
    d.clipboard.muda_na_leitura = 3;
    d.clipboard.respostas = {so_texto("de d")};
    Ambiente e;
    e.nossa = 42;
    e.clipboard.frente = -5;
    e.clipboard.muda_na_leitura = 3;
    e.clipboard.respostas = {so_texto("de e")};
    // This fixes the order inside capturar: mark the copy first, look at the front window second.
    // In the opposite order, e could raise our window after d had looked, and d's keys would land
    // in it.
    d.clipboard.ao_ver_frente = [&] { capturar(e.app); };
    capturar(d.app);
    EXPECT_EQ(e.shell.payloads("ravoqt:entrada").size(), 1U);
    EXPECT_TRUE(e.shell.passos().empty()) << "e brought the window forward as d began";
    EXPECT_EQ(d.teclado.lotes.size(), 1U);
    EXPECT_EQ(d.shell.passos(), (std::vector<std::string>{"restaurar", "mostrar", "focar"}));

    // Our window came forward during the wait: no keys, the clipboard is read as it is.
    Ambiente c;
    c.nossa = 42;
    c.clipboard.frente = -5;
    c.clipboard.respostas = {so_texto("x")};
    c.relogio.ao_dormir = [&](milliseconds) { c.clipboard.frente = 42; };
    capturar(c.app);
    EXPECT_TRUE(c.teclado.lotes.empty());
    // Only the wait before the keys took place: with no copy sent there is nothing to poll for or
    // let settle.
    EXPECT_EQ(c.relogio.sonos, std::vector<milliseconds>{espera_antes_de_copiar});
    EXPECT_EQ(c.estado.entrada_pendente.ler(),
              Entrada(EntradaClipboard{std::nullopt, "x", std::nullopt}));
    EXPECT_EQ(c.shell.passos(), (std::vector<std::string>{"restaurar", "mostrar", "focar"}));
}

TEST(AoAtalho, APressStartsACaptureThreadAReleaseDoesNothing) {
    Ambiente a;
    a.clipboard.respostas = {so_texto("x")};
    ao_atalho(a.app, Acorde{mod_ctrl | mod_shift | mod_alt, 'C'}, EstadoTecla::largada);
    EXPECT_TRUE(a.fios.pendentes.empty());
    // The chord itself is not examined: a press of any registered one starts a capture, so this
    // and the next line leave two pending.
    ao_atalho(a.app, Acorde{mod_super, 'Z'}, EstadoTecla::premida);
    ao_atalho(a.app, Acorde{mod_ctrl | mod_shift | mod_alt, 'C'}, EstadoTecla::premida);
    ASSERT_EQ(a.fios.pendentes.size(), 2U);
    EXPECT_TRUE(a.teclado.lotes.empty());  // nothing ran on the handler's thread
    // The double holds thread bodies until told to run them, which is what lets the lines above
    // see the state before any capture starts.
    a.fios.correr_todos();
    EXPECT_EQ(a.teclado.lotes.size(), 2U);
    EXPECT_EQ(a.log.size(), 2U);
}

}  // namespace
}  // namespace ravoqt
