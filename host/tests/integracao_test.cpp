/*
 * Checks the registry integration and the Explorer restart against an in-memory registry, process
 * service and clock, with a new Ambiente in each test. The central rule is who owns the Z in
 * DisabledHotkeys: installing adds the letter and then writes the marker TirouWinZ only if Z was
 * not listed, and removal strips it only when that marker is a valid 1. Tests seed the registry,
 * install or call tirar_win_z, remove, and compare the values in between. The last one follows
 * reiniciar_explorador up to the task it leaves for another thread.
 */
#include <gtest/gtest.h>

#include "atalho.hpp"
#include "duplos/aplicacao.hpp"
#include "integracao_registo.hpp"

namespace ravoqt {
namespace {

using duplos::Ambiente;
using duplos::RegistoMemoria;

const std::string avancado(chave_avancado);
const std::string propria(chave_propria);

// Low byte first, as in the registry. The upper two bytes are fixed at zero, so it only suits
// values below 65536.
ValorRegisto dword(std::uint32_t v) {
    return {TipoValor::dword,
            {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8U), 0, 0}};
}

TEST(IntegracaoRegisto, InstallWritesTheMenuKeysTheRunValueAndTakesWinZ) {
    Ambiente a;
    EXPECT_FALSE(a.integracao.esta_registado());
    ASSERT_TRUE(a.integracao.instalar_integracao().ok());
    EXPECT_TRUE(a.integracao.esta_registado());

    struct Esperado {
        const char* chave;
        const char* comando;
    };
    // The folder and file entries receive the clicked item as %1. The background entry has no
    // clicked item and receives the open folder as %V.
    const Esperado esperados[] = {
        {R"(Software\Classes\Directory\shell\ravoQT)", R"("D:\App\prog.exe" "%1")"},
        {R"(Software\Classes\Directory\Background\shell\ravoQT)", R"("D:\App\prog.exe" "%V")"},
        {R"(Software\Classes\*\shell\ravoQT)", R"("D:\App\prog.exe" "%1")"},
    };
    for (const auto& e : esperados) {
        // The empty name is the default value of the key, which holds the label shown in the menu.
        EXPECT_EQ(a.registo.texto(e.chave, ""), "Abrir no ravoQT") << e.chave;
        EXPECT_EQ(a.registo.texto(e.chave, "Icon"), R"("D:\App\prog.exe",0)") << e.chave;
        EXPECT_EQ(a.registo.texto(e.chave, "MultiSelectModel"), "Player") << e.chave;
        EXPECT_EQ(a.registo.texto(std::string(e.chave) + R"(\command)", ""), e.comando);
        // The type needs its own check because texto() also accepts expand_sz and multi_sz.
        EXPECT_EQ(a.registo.valor(e.chave, "Icon")->tipo, TipoValor::sz);
    }
    EXPECT_EQ(a.registo.texto(R"(Software\Microsoft\Windows\CurrentVersion\Run)", "ravoQT"),
              R"("D:\App\prog.exe" --fundo)");
    EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "Z");
    // Compared as bytes, since texto() gives nothing for a dword.
    EXPECT_EQ(a.registo.valor(propria, "TirouWinZ")->dados, dword(1).dados);
    EXPECT_EQ(a.registo.valor(propria, "TirouWinZ")->tipo, TipoValor::dword);

    // Removal takes all of it away, the value Z was the only letter of included.
    a.integracao.remover_integracao();
    EXPECT_FALSE(a.integracao.esta_registado());
    for (const auto& e : esperados) EXPECT_FALSE(a.registo.existe(e.chave)) << e.chave;
    EXPECT_FALSE(a.registo.texto(R"(Software\Microsoft\Windows\CurrentVersion\Run)", "ravoQT"));
    // The value itself must be gone; an empty text left behind would fail here.
    EXPECT_FALSE(a.registo.valor(avancado, "DisabledHotkeys"));
    EXPECT_FALSE(a.registo.existe(propria));
}

// Without a path the command keeps its quoted form and installing still succeeds.
TEST(IntegracaoRegisto, UnknownExecutablePathWritesEmptyQuotes) {
    Ambiente a;
    a.processos.exe.clear();
    ASSERT_TRUE(a.integracao.instalar_integracao().ok());
    EXPECT_EQ(a.registo.texto(R"(Software\Classes\*\shell\ravoQT\command)", ""), R"("" "%1")");
}

TEST(IntegracaoRegisto, LettersAreGivenBackOnlyWhenTheMarkerSaysWeAddedZ) {
    struct Caso {
        const char* nome;
        std::optional<std::string> antes;     // DisabledHotkeys before installing
        std::optional<std::string> depois;    // after installing
        bool marcador;                        // TirouWinZ written
        std::optional<std::string> removido;  // after removing
    };
    // Z goes at the end of the list, and "xz" shows that the search for it ignores case. In the
    // last case removal turns "Z" into an empty list and deletes the value, so the empty text from
    // before does not come back.
    const Caso casos[] = {
        {"absent", std::nullopt, "Z", true, std::nullopt},
        {"XQ", "XQ", "XQZ", true, "XQ"},
        {"xz already lists Z", "xz", "xz", false, "xz"},
        {"Z already listed", "AZ", "AZ", false, "AZ"},
        {"empty text", "", "Z", true, std::nullopt},
    };
    for (const auto& caso : casos) {
        Ambiente a;
        // An absent `antes` seeds nothing at all, so the key itself is missing too.
        if (caso.antes) a.registo.por_texto(avancado, "DisabledHotkeys", *caso.antes);
        ASSERT_TRUE(a.integracao.instalar_integracao().ok()) << caso.nome;
        EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), caso.depois) << caso.nome;
        EXPECT_EQ(a.registo.valor(propria, "TirouWinZ").has_value(), caso.marcador) << caso.nome;
        a.integracao.remover_integracao();
        EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), caso.removido) << caso.nome;
    }
}

TEST(IntegracaoRegisto, RemovalStripsEveryZOfAListWeChanged) {
    // The user typed a z of their own after we added ours: both go, the other letters stay.
    Ambiente a;
    a.registo.por_texto(avancado, "DisabledHotkeys", "XQ");
    ASSERT_TRUE(a.integracao.tirar_win_z().ok());
    // Overwrites the list but not the marker that tirar_win_z wrote, so removal still treats the
    // list as ours and reduces XQZzR to XQR.
    a.registo.por_texto(avancado, "DisabledHotkeys", "XQZzR");
    a.integracao.remover_integracao();
    EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "XQR");
}

TEST(IntegracaoRegisto, AMarkerThatIsNotTheNumberOneLeavesEverythingInPlace) {
    // Each of these resembles a 1 or is a valid dword of another value; a marker counts only with
    // the right type, size and value together.
    const ValorRegisto marcas[] = {
        dword(0),
        dword(2),
        {TipoValor::sz, {'1', 0, 0, 0}},               // the text "1"
        {TipoValor::qword, {1, 0, 0, 0, 0, 0, 0, 0}},  // wrong type
        {TipoValor::dword, {1, 0}},                    // wrong size
    };
    for (const auto& marca : marcas) {
        Ambiente a;
        a.registo.por_texto(avancado, "DisabledHotkeys", "XQZ");
        a.registo.por_valor(propria, "TirouWinZ", marca);
        a.integracao.remover_integracao();
        EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "XQZ");
        // Our own key stays as well, not just the letters.
        EXPECT_TRUE(a.registo.existe(propria));
    }
    // A big-endian 1 counts.
    Ambiente a;
    a.registo.por_texto(avancado, "DisabledHotkeys", "XQZ");
    // The bytes are high byte first here, so 0 0 0 1 is the number one.
    a.registo.por_valor(propria, "TirouWinZ", {TipoValor::dword_big_endian, {0, 0, 0, 1}});
    a.integracao.remover_integracao();
    EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "XQ");
    EXPECT_FALSE(a.registo.existe(propria));
}

TEST(IntegracaoRegisto, InstallingTwiceGivesTheSameValuesAndOneMarkerWrite) {
    Ambiente a;
    a.registo.por_texto(avancado, "DisabledHotkeys", "XQ");
    ASSERT_TRUE(a.integracao.instalar_integracao().ok());
    const auto primeira = a.registo.nos;
    // Taken after the first install, so the seeding and the first round of writes are left out of
    // the difference.
    const int escritas = a.registo.escritas;
    ASSERT_TRUE(a.integracao.instalar_integracao().ok());
    EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "XQZ");
    // An equal number of keys, together with the loop below, shows that no key was added or lost
    // and no earlier value changed.
    EXPECT_EQ(a.registo.nos.size(), primeira.size());
    for (const auto& [chave, no] : primeira) {
        for (const auto& [nome, valor] : no.valores) {
            EXPECT_EQ(a.registo.valor(chave, nome)->dados, valor.dados) << chave << "|" << nome;
        }
    }
    // Second time: the 3 × 4 menu values and the Run value, neither the letter nor the marker.
    EXPECT_EQ(a.registo.escritas - escritas, 13);
}

TEST(IntegracaoRegisto, DisabledHotkeysIsReadAsTextOfThreeTypesOnly) {
    struct Caso {
        ValorRegisto valor;
        std::optional<std::string> texto;
    };
    // Trailing nulls are dropped however many there are, and a missing one is accepted. In a
    // multi_sz the null between two strings becomes a line break.
    const Caso casos[] = {
        {{TipoValor::sz, {'X', 0, 'Q', 0, 0, 0, 0, 0}}, "XQ"},
        {{TipoValor::expand_sz, {'X', 0}}, "X"},
        {{TipoValor::multi_sz, {'A', 0, 0, 0, 'B', 0, 0, 0, 0, 0}}, "A\nB"},
        {{TipoValor::binario, {'X', 0}}, std::nullopt},
        {{TipoValor::dword, {'X', 0, 0, 0}}, std::nullopt},
    };
    for (const auto& caso : casos) EXPECT_EQ(texto_de_valor(caso.valor), caso.texto);

    // Of another type it reads as absent, and the letter is written as text over it.
    Ambiente a;
    // The bytes would read as "Z", but the binary type makes the list count as absent, so the
    // letter is added all the same.
    a.registo.por_valor(avancado, "DisabledHotkeys", {TipoValor::binario, {'Z', 0}});
    ASSERT_TRUE(a.integracao.tirar_win_z().ok());
    EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "Z");
}

TEST(IntegracaoRegisto, InstallStopsAtTheFirstError) {
    Ambiente a;
    // Refuses the second of the three menu keys, so one write group lies before the failure and
    // others after it. The set holds lower-case paths, hence minusculas.
    a.registo.chaves_recusadas.insert(
        RegistoMemoria::minusculas(R"(Software\Classes\Directory\Background\shell\ravoQT)"));
    const auto r = a.integracao.instalar_integracao();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.falha().texto, "Acesso negado. (os error 5)");
    // Nothing is rolled back, and the first key alone is enough for esta_registado.
    EXPECT_TRUE(a.integracao.esta_registado());  // the first key stays written
    EXPECT_FALSE(a.registo.existe(R"(Software\Classes\*\shell\ravoQT)"));
    // The Win+Z step comes after the menu keys, so it was not reached.
    EXPECT_FALSE(a.registo.valor(avancado, "DisabledHotkeys"));
}

TEST(IntegracaoRegisto, MarkerWriteFailureLeavesZWithoutMarker) {
    Ambiente a;
    // Only the marker is refused. The letter is written before it, so the list already holds Z
    // when the call fails.
    a.registo.valores_recusados.insert(RegistoMemoria::minusculas(propria + "|TirouWinZ"));
    EXPECT_FALSE(a.integracao.tirar_win_z().ok());
    EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "Z");
    a.integracao.remover_integracao();  // nothing says the Z was ours
    EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "Z");

    Ambiente b;
    b.registo.chaves_recusadas.insert(RegistoMemoria::minusculas(avancado));
    EXPECT_FALSE(b.integracao.tirar_win_z().ok());
    // With the list out of reach no marker is written either, so it cannot claim a letter that was
    // never added.
    EXPECT_FALSE(b.registo.existe(propria));
}

TEST(IntegracaoRegisto, RemovalWithNothingInstalledIsQuiet) {
    Ambiente a;
    a.integracao.remover_integracao();
    // Removal opens keys without creating them, so an empty registry stays empty.
    EXPECT_TRUE(a.registo.nos.empty());
    // Access asked for: the Run key to delete a value, our key only to read.
    EXPECT_EQ(a.registo.aberturas[0].second, AcessoRegisto::escrita);
    EXPECT_EQ(a.registo.aberturas[1].second, AcessoRegisto::leitura);
}

TEST(ReiniciarExplorador, StartsExplorerOnlyWhenItDidNotComeBack) {
    struct Caso {
        std::optional<std::string> tasklist;
        bool lanca;
    };
    // The name is searched without regard to case. Output that does not contain it and a tasklist
    // that failed both count as Explorer not running.
    const Caso casos[] = {
        {"\r\nexplorer.exe                  4242 Console    1     80.000 K\r\n", false},
        {"\r\nEXPLORER.EXE                  4242 Console    1     80.000 K\r\n", false},
        {"INFO: No tasks are running which match the specified criteria.\r\n", true},
        {std::nullopt, true},  // tasklist did not run
    };
    for (const auto& caso : casos) {
        Ambiente a;
        a.processos.saida_tasklist = caso.tasklist;
        reiniciar_explorador(a.app);
        // The order matters: Explorer is ended first, then looked for, and started only if it was
        // not found.
        std::vector<std::string> esperadas = {
            "executar taskkill [/f] [/im] [explorer.exe]",
            "capturar tasklist [/fi] [imagename eq explorer.exe] [/nh]"};
        if (caso.lanca) esperadas.emplace_back("lancar explorer.exe");
        EXPECT_EQ(a.processos.chamadas, esperadas);
        // Exactly one sleep, which gives Explorer time to return by itself; on the fake clock it
        // takes no real time.
        EXPECT_EQ(a.relogio.sonos,
                  std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1500)});
        // The restart also adds the letter to the list, with no install before it.
        EXPECT_EQ(a.registo.texto(avancado, "DisabledHotkeys"), "Z");
        // The Win+Z attempts run on a thread of their own, after all of that.
        ASSERT_EQ(a.fios.pendentes.size(), 1U);
        // Nothing holds Win+Z in the fake hotkey service, so the attempt succeeds and the state
        // ends up with that shortcut.
        a.fios.correr_todos();
        EXPECT_EQ(a.estado.atalho.ler(), "Win+Z");
    }
}

}  // namespace
}  // namespace ravoqt
