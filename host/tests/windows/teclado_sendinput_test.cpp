// The capture's eleven key events through one SendInput call, received by a Wine window.
#include "plataforma/windows/teclado_sendinput.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include "captura.hpp"
#include "janela_teste.hpp"

namespace ravoqt::win32 {
namespace {

// Checks the translation alone, with nothing sent: entry i must carry the virtual key of
// teclas_copiar[i], with KEYEVENTF_KEYUP set for a release and every other field zero.
TEST(TecladoSendInput, BuildsBareKeyboardInputs) {
    const auto entradas = entradas_de_teclas(teclas_copiar);
    ASSERT_EQ(entradas.size(), teclas_copiar.size());
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entradas[i].type, static_cast<DWORD>(INPUT_KEYBOARD));
        EXPECT_EQ(entradas[i].ki.wVk, teclas_copiar[i].codigo);
        EXPECT_EQ(entradas[i].ki.wScan, 0);
        EXPECT_EQ(entradas[i].ki.time, 0U);
        EXPECT_EQ(entradas[i].ki.dwExtraInfo, 0U);
        EXPECT_EQ(entradas[i].ki.dwFlags,
                  static_cast<DWORD>(teclas_copiar[i].premida ? 0 : KEYEVENTF_KEYUP));
    }
}

TEST(TecladoSendInput, TheElevenEventsReachTheWindowInFrontInOrder) {
    testes::JanelaTeclas janela;
    ASSERT_NE(janela.hwnd(), nullptr);
    ASSERT_TRUE(janela.a_frente());
    // Key messages that came in while the window was moving to the front would break the
    // whole-list comparison below.
    janela.teclas.clear();

    TecladoSendInput teclado;
    ASSERT_TRUE(teclado.enviar(teclas_copiar));
    // SendInput only queues the events, so messages must be pumped before the window records them.
    // Extra messages also end the wait, and the comparison then fails on them.
    ASSERT_TRUE(testes::bombear_ate([&] { return janela.teclas.size() >= teclas_copiar.size(); }))
        << "received " << janela.teclas.size() << " key messages";
    std::vector<testes::JanelaTeclas::Tecla> esperadas;
    for (const auto& e : teclas_copiar) esperadas.push_back({e.codigo, e.premida});
    EXPECT_EQ(janela.teclas, esperadas);
}

}  // namespace
}  // namespace ravoqt::win32
