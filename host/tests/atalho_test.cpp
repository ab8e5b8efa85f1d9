/*
 * Checks which keyboard shortcut the program ends up with: Win+Z when it can be had,
 * Ctrl+Shift+Alt+C otherwise. registar_atalho makes one attempt, stores the resulting label, sends
 * it to the page and updates the tray tooltip if there is a tray; tentar_win_z and vigiar_win_z
 * repeat the attempt between waits. An Ambiente holds doubles for the shortcut service, clock,
 * tray and shell, so waits are recorded rather than slept and another program's hold is simulated.
 * The stored label and the chords really held are separate state, and the tests compare both.
 */
#include "atalho.hpp"

#include <gtest/gtest.h>

#include "bandeja.hpp"
#include "duplos/aplicacao.hpp"

namespace ravoqt {
namespace {

using duplos::Ambiente;
using duplos::AtalhosFalsos;

// The event payload is JSON, so the expected labels carry their own quotes.
const std::string winz_json = "\"Win+Z\"";
const std::string reserva_json = "\"Ctrl+Shift+Alt+C\"";

// Asks the shortcut service and not the stored label, as the two can disagree.
bool detem(Ambiente& a, const Acorde& acorde) { return a.atalhos.registado(acorde); }

TEST(RegistarAtalho, FirstRegistrationByWhatOtherProgramsHold) {
    // In the last row both chords are taken: nothing is held, yet the label still names the
    // fallback and the log tells why. In the third row the fallback works, so Win+Z being taken is
    // not logged.
    const struct {
        bool win_z_de_outro;
        bool reserva_de_outro;
        std::string rotulo;
        bool detem_win_z;
        bool detem_reserva;
        std::vector<std::string> log;
    } casos[] = {
        {false, false, "Win+Z", true, false, {}},
        {false, true, "Win+Z", true, false, {}},
        {true, false, "Ctrl+Shift+Alt+C", false, true, {}},
        {true,
         true,
         "Ctrl+Shift+Alt+C",
         false,
         false,
         {"atalho Ctrl+Shift+Alt+C ocupado: ocupado por outro programa"}},
    };
    for (const auto& caso : casos) {
        Ambiente a;
        if (caso.win_z_de_outro) a.atalhos.tomar_por_outro(acorde_win_z);
        if (caso.reserva_de_outro) a.atalhos.tomar_por_outro(acorde_reserva);
        EXPECT_EQ(a.estado.atalho.ler(), "Ctrl+Shift+Alt+C");  // until the first registration
        EXPECT_EQ(registar_atalho(a.app), caso.rotulo);
        EXPECT_EQ(detem(a, acorde_win_z), caso.detem_win_z) << caso.rotulo;
        EXPECT_EQ(detem(a, acorde_reserva), caso.detem_reserva) << caso.rotulo;
        EXPECT_EQ(a.estado.atalho.ler(), caso.rotulo);
        EXPECT_EQ(a.shell.payloads("ravoqt:atalho"),
                  std::vector<std::string>{"\"" + caso.rotulo + "\""});
        EXPECT_TRUE(a.bandeja.dicas.empty());  // no tray yet at start-up
        EXPECT_EQ(a.log, caso.log);
    }
}

TEST(RegistarAtalho, WhileTheFallbackIsHeldItIsNotRegisteredAgain) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
    // Forget the first call's attempts, so that the list below shows the second call alone.
    a.atalhos.registos.clear();
    EXPECT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
    // Win+Z is tried again on each call, even while the fallback works; that retry is what lets a
    // later call move over to it.
    EXPECT_EQ(a.atalhos.registos, std::vector<Acorde>{acorde_win_z});
}

TEST(RegistarAtalho, WinZComingFreeReleasesTheFallbackAndSetsTheTooltip) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
    // The tray is built after the first registration, so that call changes no tooltip.
    ASSERT_TRUE(montar_bandeja(a.app, "Ctrl+Shift+Alt+C").ok());

    a.atalhos.largar_por_outro(acorde_win_z);
    EXPECT_EQ(registar_atalho(a.app), "Win+Z");
    EXPECT_FALSE(detem(a, acorde_reserva));
    EXPECT_EQ(a.bandeja.icone->dica, "ravoQT — Win+Z");

    // Already held: nothing registered, but the label is stored and told again.
    a.atalhos.registos.clear();
    a.atalhos.desregistos.clear();
    EXPECT_EQ(registar_atalho(a.app), "Win+Z");
    EXPECT_TRUE(a.atalhos.registos.empty());
    EXPECT_TRUE(a.atalhos.desregistos.empty());
    // Three calls, three events, the last one although nothing changed.
    EXPECT_EQ(a.shell.payloads("ravoqt:atalho"),
              (std::vector<std::string>{reserva_json, winz_json, winz_json}));
    // Only the second and third calls appear: the first ran before the tray existed, and the
    // tooltip set while building it is not counted as a change.
    EXPECT_EQ(a.bandeja.dicas, (std::vector<std::string>{"ravoQT — Win+Z", "ravoQT — Win+Z"}));
}

TEST(RegistarAtalho, OverlappingCallsHealOnTheNextAttempt) {
    // Two calls both see Win+Z free; the other one registers it first, so this one fails and
    // takes the fallback, storing its label after the winner stored "Win+Z".
    Ambiente a;
    a.atalhos.antes_de_registar = [&](const Acorde& acorde) {
        if (acorde == acorde_win_z) {
            // Cleared before the nested call, which registers Win+Z itself and would otherwise
            // enter this hook again.
            a.atalhos.antes_de_registar = nullptr;
            EXPECT_EQ(registar_atalho(a.app), "Win+Z");
        }
    };
    EXPECT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
    // The outer call finishes last, so its label overwrites the "Win+Z" stored by the nested one
    // although both chords are now held.
    EXPECT_EQ(a.estado.atalho.ler(), "Ctrl+Shift+Alt+C");
    EXPECT_TRUE(detem(a, acorde_win_z));
    EXPECT_TRUE(detem(a, acorde_reserva));

    // This call finds Win+Z already held, corrects the label and lets the fallback go.
    EXPECT_EQ(registar_atalho(a.app), "Win+Z");
    EXPECT_EQ(a.estado.atalho.ler(), "Win+Z");
    EXPECT_FALSE(detem(a, acorde_reserva));
}

TEST(TentarWinZ, GivesUpAfterTenSecondsAndLogs) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_TRUE(montar_bandeja(a.app, registar_atalho(a.app)).ok());
    // Drop the event of the first registration, so that the count below covers the retries only.
    a.shell.esquecer();

    tentar_win_z(a.app);
    // Ten waits of 1000 ms make the ten seconds, with one attempt for each wait.
    EXPECT_EQ(a.relogio.sonos,
              std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(1000)));
    EXPECT_EQ(a.shell.payloads("ravoqt:atalho"), std::vector<std::string>(10, reserva_json));
    EXPECT_EQ(a.bandeja.dicas.size(), 10U);
    EXPECT_EQ(a.log, std::vector<std::string>{
                         "Win+Z: o Explorador ainda não o largou — fica para a próxima sessão"});
    EXPECT_EQ(a.bandeja.entradas["winz"].texto, "Ativar o Win+Z agora (reinicia o Explorador)");
    // After giving up the entry stays enabled, so the user can ask again.
    EXPECT_TRUE(a.bandeja.entradas["winz"].ativa);
}

TEST(TentarWinZ, StopsAtTheFirstSuccessAndDisablesTheEntry) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_TRUE(montar_bandeja(a.app, registar_atalho(a.app)).ok());
    // Explorer lets go during the third wait.
    a.relogio.ao_dormir = [&](auto) {
        // The clock records a wait before it calls this hook, so a size of 3 means the third wait
        // is under way. The attempt after it succeeds and no fourth wait starts.
        if (a.relogio.sonos.size() == 3) a.atalhos.largar_por_outro(acorde_win_z);
    };
    tentar_win_z(a.app);
    EXPECT_EQ(a.relogio.sonos.size(), 3U);
    EXPECT_EQ(a.bandeja.entradas["winz"].texto, "Atalho: Win+Z");
    EXPECT_FALSE(a.bandeja.entradas["winz"].ativa);
    EXPECT_TRUE(a.log.empty());
}

TEST(VigiarWinZ, WaitsInThirtySecondStepsUntilWinZIsHeld) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_TRUE(montar_bandeja(a.app, registar_atalho(a.app)).ok());
    a.relogio.ao_dormir = [&](auto) {
        if (a.relogio.sonos.size() == 5) a.atalhos.largar_por_outro(acorde_win_z);
    };
    a.bandeja.falha_nas_entradas = false;
    vigiar_win_z(a.app);
    // Each attempt comes after its wait: Win+Z is freed during the fifth, so the list has five
    // entries, 150 simulated seconds in all.
    EXPECT_EQ(a.relogio.sonos,
              std::vector<std::chrono::milliseconds>(5, std::chrono::milliseconds(30000)));
    EXPECT_EQ(a.estado.atalho.ler(), "Win+Z");
    EXPECT_FALSE(detem(a, acorde_reserva));
    EXPECT_EQ(a.bandeja.entradas["winz"].texto, "Atalho: Win+Z");
    EXPECT_FALSE(a.bandeja.entradas["winz"].ativa);
}

TEST(VigiarWinZ, EndsWithoutRegisteringWhenAnotherTaskGotWinZ) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_TRUE(montar_bandeja(a.app, registar_atalho(a.app)).ok());
    // Only the label changes here; the double still has Win+Z held by another program. The watcher
    // must therefore end on the label it reads after waiting, without trying the chord.
    a.relogio.ao_dormir = [&](auto) { a.estado.atalho.por("Win+Z"); };
    a.atalhos.registos.clear();
    a.bandeja.falha_nas_entradas = true;  // failures to change the entry are ignored
    vigiar_win_z(a.app);
    EXPECT_EQ(a.relogio.sonos.size(), 1U);
    EXPECT_TRUE(a.atalhos.registos.empty());
}

}  // namespace
}  // namespace ravoqt
