/*
 * Checks the tray icon, its menu and what each entry does. montar_bandeja builds the icon from the
 * shortcut label and the state of the Explorer integration, and gives it a callback; that callback
 * and ao_menu both take an entry's id and act on the window, the integration, the shortcut or the
 * exit. The doubles in Ambiente keep the icon as built apart from the entries changed afterwards,
 * and queue background work until a test runs it.
 */
#include "bandeja.hpp"

#include <gtest/gtest.h>

#include "atalho.hpp"
#include "duplos/aplicacao.hpp"

namespace ravoqt {
namespace {

using duplos::Ambiente;

// The id, text and enabled state of a menu entry, with a memberwise comparison so that a whole
// menu can be compared at once, order included.
struct Linha {
    std::string id;
    std::string texto;
    bool ativa;
    bool operator==(const Linha&) const = default;
};

std::vector<Linha> linhas(const std::vector<EntradaMenu>& entradas) {
    std::vector<Linha> r;
    for (const auto& e : entradas) r.push_back({e.id, e.texto, e.ativa});
    return r;
}

TEST(MontarBandeja, FourStartSituations) {
    struct Caso {
        bool win_z_livre;
        bool instalado;
        std::string dica;
        std::string integracao;
        std::string winz;
        bool winz_ativa;
    };
    // Two independent conditions make the four rows. Whether Win+Z is free decides the tooltip and
    // the winz entry, which can be clicked only while there is something to activate; whether the
    // integration is installed decides the integracao text.
    const Caso casos[] = {
        {true, true, "ravoQT — Win+Z", "Remover do botão direito e do arranque", "Atalho: Win+Z",
         false},
        {true, false, "ravoQT — Win+Z", "Pôr no botão direito do Explorador e no arranque",
         "Atalho: Win+Z", false},
        {false, true, "ravoQT — Ctrl+Shift+Alt+C", "Remover do botão direito e do arranque",
         "Ativar o Win+Z agora (reinicia o Explorador)", true},
        {false, false, "ravoQT — Ctrl+Shift+Alt+C",
         "Pôr no botão direito do Explorador e no arranque",
         "Ativar o Win+Z agora (reinicia o Explorador)", true},
    };
    for (const auto& caso : casos) {
        Ambiente a;
        if (!caso.win_z_livre) a.atalhos.tomar_por_outro(acorde_win_z);
        // The integration has to be in place before the tray is built, because the text of its
        // entry is chosen at that moment.
        if (caso.instalado) ASSERT_TRUE(a.integracao.instalar_integracao().ok());
        // Register first: the label returned is what the tray shows.
        const std::string rotulo = registar_atalho(a.app);
        ASSERT_TRUE(montar_bandeja(a.app, rotulo).ok());
        ASSERT_TRUE(a.bandeja.icone.has_value());
        const DescricaoIcone& icone = *a.bandeja.icone;
        EXPECT_EQ(icone.id, "ravoqt");
        EXPECT_EQ(icone.dica, caso.dica);
        EXPECT_EQ(icone.entrada_do_clique, "abrir");
        EXPECT_EQ(linhas(icone.entradas), (std::vector<Linha>{
                                              {"abrir", "Abrir o ravoQT", true},
                                              {"integracao", caso.integracao, true},
                                              {"winz", caso.winz, caso.winz_ativa},
                                              {"sair", "Sair", true},
                                          }));
    }
}

TEST(MontarBandeja, AFailureToBuildFailsWithTheServiceText) {
    Ambiente a;
    a.bandeja.falha_ao_criar = "ícone";
    const auto r = montar_bandeja(a.app, "Win+Z");
    ASSERT_FALSE(r.ok());
    // The service's own text is passed on unchanged.
    EXPECT_EQ(r.falha().texto, "ícone");
}

TEST(AoMenu, RegistoAlternatesBetweenInstallAndRemove) {
    Ambiente a;
    // The label is given directly, as no chord needs to be held for the integration entry.
    ASSERT_TRUE(montar_bandeja(a.app, "Win+Z").ok());
    // Goes through the callback stored in the icon, the way a real click arrives. The action is
    // chosen from the current state, so the same id first installs and then removes.
    a.bandeja.icone->ao_menu("integracao");
    EXPECT_TRUE(a.integracao.esta_registado());
    EXPECT_EQ(a.bandeja.entradas["integracao"].texto, "Remover do botão direito e do arranque");
    a.bandeja.icone->ao_menu("integracao");
    EXPECT_FALSE(a.integracao.esta_registado());
    EXPECT_EQ(a.bandeja.entradas["integracao"].texto,
              "Pôr no botão direito do Explorador e no arranque");
}

TEST(AoMenu, AFailedInstallLeavesTheTextAlone) {
    Ambiente a;
    ASSERT_TRUE(montar_bandeja(a.app, "Win+Z").ok());
    // Only the start-up key is refused, so the installation fails partway. The double looks keys
    // up in lower case, hence the conversion.
    a.registo.chaves_recusadas.insert(duplos::RegistoMemoria::minusculas(chave_arranque));
    ao_menu(a.app, "integracao");
    // The folder key was written before the failure, yet the entry still offers installation.
    EXPECT_TRUE(a.integracao.esta_registado());
    EXPECT_EQ(a.bandeja.entradas["integracao"].texto,
              "Pôr no botão direito do Explorador e no arranque");
}

TEST(AoMenu, OpenWinZQuitAndUnknown) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_TRUE(montar_bandeja(a.app, registar_atalho(a.app)).ok());

    ao_menu(a.app, "abrir");
    // The window is shown first and focused second.
    EXPECT_EQ(a.shell.passos(), (std::vector<std::string>{"mostrar", "focar"}));

    // winz: Explorer restarted on this thread, the attempts on another; they get Win+Z once
    // Explorer lets go.
    a.processos.saida_tasklist = "explorer.exe";
    ao_menu(a.app, "winz");
    EXPECT_EQ(a.processos.chamadas.size(), 2U);
    // The retries wait in the queue and have not run yet, which gives the test time to free Win+Z
    // before they start.
    ASSERT_EQ(a.fios.pendentes.size(), 1U);
    // Freed before the queue runs, so the retries can succeed and disable the entry.
    a.atalhos.largar_por_outro(acorde_win_z);
    a.fios.correr_todos();
    EXPECT_EQ(a.bandeja.entradas["winz"].texto, "Atalho: Win+Z");
    EXPECT_FALSE(a.bandeja.entradas["winz"].ativa);
    EXPECT_EQ(a.bandeja.icone->dica, "ravoQT — Win+Z");

    ao_menu(a.app, "outra");
    // An unknown id is ignored; in particular it must not end the program.
    EXPECT_FALSE(a.shell.codigo_saida().has_value());
    ao_menu(a.app, "sair");
    EXPECT_EQ(a.shell.codigo_saida(), 0);

    Ambiente sem_janela;
    sem_janela.shell.tem_janela = false;
    ao_menu(sem_janela.app, "abrir");  // nothing to show, nothing fails
}

TEST(AoMenu, TheIconsClickOpensTheWindow) {
    Ambiente a;
    ASSERT_TRUE(montar_bandeja(a.app, "Win+Z").ok());
    // A click on the icon has no path of its own: it sends the id named in entrada_do_clique
    // through the menu callback.
    a.bandeja.icone->ao_menu(a.bandeja.icone->entrada_do_clique);
    EXPECT_EQ(a.shell.passos(), (std::vector<std::string>{"mostrar", "focar"}));
}

}  // namespace
}  // namespace ravoqt
