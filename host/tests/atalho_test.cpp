#include "atalho.hpp"

#include <gtest/gtest.h>

#include "bandeja.hpp"
#include "duplos_servicos.hpp"

namespace ravoqt {
namespace {

using duplos::Ambiente;
using duplos::AtalhosFalsos;

const std::string winz_json = "\"Win+Z\"";
const std::string reserva_json = "\"Ctrl+Shift+Alt+C\"";

bool detem(Ambiente& a, const Acorde& acorde) { return a.atalhos.registado(acorde); }

TEST(RegistarAtalho, WinZFreeIsTakenAndTheFallbackNeverTouched) {
    Ambiente a;
    EXPECT_EQ(a.estado.atalho.ler(), "Ctrl+Shift+Alt+C");  // until the first registration
    EXPECT_EQ(registar_atalho(a.app), "Win+Z");
    EXPECT_TRUE(detem(a, acorde_win_z));
    EXPECT_FALSE(detem(a, acorde_reserva));
    ASSERT_EQ(a.atalhos.registos.size(), 1U);
    EXPECT_EQ(a.estado.atalho.ler(), "Win+Z");
    EXPECT_EQ(a.shell.payloads("ravoqt:atalho"), std::vector<std::string>{winz_json});
    EXPECT_TRUE(a.bandeja.dicas.empty());  // no tray yet at start-up
    EXPECT_TRUE(a.log.empty());
}

TEST(RegistarAtalho, WinZTakenFallsBackSilently) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    EXPECT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
    EXPECT_TRUE(detem(a, acorde_reserva));
    EXPECT_EQ(a.estado.atalho.ler(), "Ctrl+Shift+Alt+C");
    EXPECT_EQ(a.shell.payloads("ravoqt:atalho"), std::vector<std::string>{reserva_json});
    EXPECT_TRUE(a.log.empty());

    // Again while the fallback is held: not registered a second time.
    a.atalhos.registos.clear();
    EXPECT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
    ASSERT_EQ(a.atalhos.registos.size(), 1U);
    EXPECT_EQ(a.atalhos.registos[0], acorde_win_z);
}

TEST(RegistarAtalho, BothTakenLogsAndStillAnswersTheFallback) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    a.atalhos.tomar_por_outro(acorde_reserva);
    EXPECT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
    EXPECT_EQ(a.log, std::vector<std::string>{
                         "atalho Ctrl+Shift+Alt+C ocupado: ocupado por outro programa"});
    EXPECT_EQ(a.estado.atalho.ler(), "Ctrl+Shift+Alt+C");
}

TEST(RegistarAtalho, WinZComingFreeReleasesTheFallbackAndSetsTheTooltip) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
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
    EXPECT_EQ(a.shell.payloads("ravoqt:atalho"),
              (std::vector<std::string>{reserva_json, winz_json, winz_json}));
    EXPECT_EQ(a.bandeja.dicas, (std::vector<std::string>{"ravoQT — Win+Z", "ravoQT — Win+Z"}));
}

TEST(RegistarAtalho, OverlappingCallsHealOnTheNextAttempt) {
    // Two calls both see Win+Z free; the other one registers it first, so this one fails and
    // takes the fallback, storing its label after the winner stored "Win+Z".
    Ambiente a;
    a.atalhos.antes_de_registar = [&](const Acorde& acorde) {
        if (acorde == acorde_win_z) {
            a.atalhos.antes_de_registar = nullptr;
            EXPECT_EQ(registar_atalho(a.app), "Win+Z");
        }
    };
    EXPECT_EQ(registar_atalho(a.app), "Ctrl+Shift+Alt+C");
    EXPECT_EQ(a.estado.atalho.ler(), "Ctrl+Shift+Alt+C");
    EXPECT_TRUE(detem(a, acorde_win_z));
    EXPECT_TRUE(detem(a, acorde_reserva));

    EXPECT_EQ(registar_atalho(a.app), "Win+Z");
    EXPECT_EQ(a.estado.atalho.ler(), "Win+Z");
    EXPECT_FALSE(detem(a, acorde_reserva));
}

TEST(TentarWinZ, GivesUpAfterTenSecondsAndLogs) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_TRUE(montar_bandeja(a.app, registar_atalho(a.app)).ok());
    a.shell.eventos.clear();

    tentar_win_z(a.app);
    EXPECT_EQ(a.relogio.sonos,
              std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(1000)));
    EXPECT_EQ(a.shell.payloads("ravoqt:atalho"), std::vector<std::string>(10, reserva_json));
    EXPECT_EQ(a.bandeja.dicas.size(), 10U);
    EXPECT_EQ(a.log, std::vector<std::string>{
                         "Win+Z: o Explorador ainda não o largou — fica para a próxima sessão"});
    EXPECT_EQ(a.bandeja.entradas["winz"].texto, "Ativar o Win+Z agora (reinicia o Explorador)");
    EXPECT_TRUE(a.bandeja.entradas["winz"].ativa);
}

TEST(TentarWinZ, StopsAtTheFirstSuccessAndDisablesTheEntry) {
    Ambiente a;
    a.atalhos.tomar_por_outro(acorde_win_z);
    ASSERT_TRUE(montar_bandeja(a.app, registar_atalho(a.app)).ok());
    // Explorer lets go during the third wait.
    a.relogio.ao_dormir = [&](auto) {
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
    a.relogio.ao_dormir = [&](auto) { a.estado.atalho.por("Win+Z"); };
    a.atalhos.registos.clear();
    a.bandeja.falha_nas_entradas = true;  // failures to change the entry are ignored
    vigiar_win_z(a.app);
    EXPECT_EQ(a.relogio.sonos.size(), 1U);
    EXPECT_TRUE(a.atalhos.registos.empty());
}

}  // namespace
}  // namespace ravoqt
