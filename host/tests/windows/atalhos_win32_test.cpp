// Global shortcuts through RegisterHotKey under Wine: conflicts with another process, the
// fallback chosen by the shortcut logic, presses routed from real key input.
#include "plataforma/windows/atalhos_win32.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "atalho.hpp"
#include "duplos/aplicacao.hpp"
#include "janela_teste.hpp"
#include "processo_ajudante.hpp"

namespace ravoqt::win32 {
namespace {

using testes::Ajudante;
using testes::Evento;

// Another process holding Win+Z until the test lets it go.
class OutroComWinZ {
  public:
    OutroComWinZ()
        : pronto_(L"pronto"), fim_(L"fim"), ajudante_({L"atalho", pronto_.nome(), fim_.nome()}) {}
    OutroComWinZ(const OutroComWinZ&) = delete;
    OutroComWinZ& operator=(const OutroComWinZ&) = delete;
    OutroComWinZ(OutroComWinZ&&) = delete;
    OutroComWinZ& operator=(OutroComWinZ&&) = delete;
    ~OutroComWinZ() { largar(); }
    bool segura() { return ajudante_.arrancou() && pronto_.esperar(); }
    int largar() {
        fim_.sinalizar();
        return ajudante_.esperar();
    }

  private:
    Evento pronto_;
    Evento fim_;
    Ajudante ajudante_;
};

TEST(AtalhosWin32, RegistersAndUnregistersChords) {
    AtalhosWin32 atalhos;
    EXPECT_FALSE(atalhos.registado(acorde_reserva));
    ASSERT_TRUE(atalhos.registar(acorde_reserva).ok());
    EXPECT_TRUE(atalhos.registado(acorde_reserva));
    EXPECT_FALSE(atalhos.registar(acorde_reserva).ok());
    ASSERT_TRUE(atalhos.desregistar(acorde_reserva).ok());
    EXPECT_FALSE(atalhos.registado(acorde_reserva));
    EXPECT_FALSE(atalhos.desregistar(acorde_reserva).ok());
}

TEST(AtalhosWin32, RegistrationFromAnotherThreadRunsOnTheWindowThread) {
    AtalhosWin32 atalhos;
    Resultado<> resultado = Falha{"not run"};
    DWORD fio_do_registo = 0;
    std::thread outro([&] {
        resultado = atalhos.registar(acorde_reserva);
        fio_do_registo = GetWindowThreadProcessId(atalhos.janela(), nullptr);
    });
    // The window thread keeps pumping while the other thread waits for its answer.
    ASSERT_TRUE(testes::bombear_ate([&] { return resultado.ok(); }));
    outro.join();
    EXPECT_EQ(fio_do_registo, GetCurrentThreadId());
    EXPECT_TRUE(atalhos.registado(acorde_reserva));
}

TEST(AtalhosWin32, AChordHeldByAnotherProcessIsTakenAndTheFallbackIsUsed) {
    OutroComWinZ outro;
    ASSERT_TRUE(outro.segura());
    AtalhosWin32 atalhos;
    const auto falha = atalhos.registar(acorde_win_z);
    ASSERT_FALSE(falha.ok());
    // ERROR_HOTKEY_ALREADY_REGISTERED.
    EXPECT_NE(falha.falha().texto.find("(os error 1409)"), std::string::npos)
        << falha.falha().texto;

    // The shortcut logic with the real service: the fallback, silently.
    duplos::Ambiente amb;
    Aplicacao app{
        .estado = amb.estado,
        .shell = amb.shell,
        .atalhos = atalhos,
        .bandeja = amb.bandeja,
        .clipboard = amb.clipboard,
        .teclado = amb.teclado,
        .integracao = amb.integracao,
        .relogio = amb.relogio,
        .lancar_fio = amb.fios.lancador(),
        .registar_log = [&](std::string_view m) { amb.log.emplace_back(m); },
        .nossa_janela = [] { return std::optional<std::int64_t>(); },
        .item_de_caminho = nullptr,
        .textos = textos_bandeja_windows_pt,
    };
    EXPECT_EQ(registar_atalho(app), atalho_reserva);
    EXPECT_TRUE(atalhos.registado(acorde_reserva));
    EXPECT_FALSE(atalhos.registado(acorde_win_z));
    EXPECT_TRUE(amb.log.empty());

    // Once the other process lets go, Win+Z is taken and the fallback released.
    EXPECT_EQ(outro.largar(), 0);
    EXPECT_EQ(registar_atalho(app), atalho_win_z);
    EXPECT_TRUE(atalhos.registado(acorde_win_z));
    EXPECT_FALSE(atalhos.registado(acorde_reserva));
}

TEST(AtalhosWin32, ChordsAreLetGoWhenTheServiceEnds) {
    {
        AtalhosWin32 atalhos;
        ASSERT_TRUE(atalhos.registar(acorde_reserva).ok());
    }
    AtalhosWin32 outro;
    EXPECT_TRUE(outro.registar(acorde_reserva).ok());
}

TEST(AtalhosWin32, APressAndItsReleaseReachTheHandler) {
    AtalhosWin32 atalhos;
    std::vector<std::pair<Acorde, EstadoTecla>> eventos;
    atalhos.ao_evento([&](const Acorde& a, EstadoTecla e) { eventos.emplace_back(a, e); });
    ASSERT_TRUE(atalhos.registar(acorde_reserva).ok());

    // Wine delivers WM_HOTKEY while one of its windows has the focus.
    testes::JanelaTeclas janela;
    ASSERT_TRUE(janela.a_frente());
    const auto tecla = [](WORD vk, bool premida) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.dwFlags = premida ? 0 : KEYEVENTF_KEYUP;
        return i;
    };
    std::vector<INPUT> premir = {tecla(VK_CONTROL, true), tecla(VK_SHIFT, true),
                                 tecla(VK_MENU, true), tecla('C', true)};
    ASSERT_EQ(SendInput(static_cast<UINT>(premir.size()), premir.data(), sizeof(INPUT)),
              premir.size());
    ASSERT_TRUE(testes::bombear_ate([&] { return !eventos.empty(); }));
    EXPECT_EQ(eventos.front().first, acorde_reserva);
    EXPECT_EQ(eventos.front().second, EstadoTecla::premida);
    // (Wine keeps no key state for a key its hotkey consumed, so there the release is seen at
    // once; on Windows it waits for the key to go up. Either way it comes once, after the press.)

    std::vector<INPUT> largar = {tecla('C', false), tecla(VK_MENU, false), tecla(VK_SHIFT, false),
                                 tecla(VK_CONTROL, false)};
    ASSERT_EQ(SendInput(static_cast<UINT>(largar.size()), largar.data(), sizeof(INPUT)),
              largar.size());
    ASSERT_TRUE(testes::bombear_ate([&] { return eventos.size() >= 2; }));
    testes::bombear_ate([] { return false; }, std::chrono::milliseconds(200));
    ASSERT_EQ(eventos.size(), 2U);
    EXPECT_EQ(eventos[1].first, acorde_reserva);
    EXPECT_EQ(eventos[1].second, EstadoTecla::largada);
}

}  // namespace
}  // namespace ravoqt::win32
