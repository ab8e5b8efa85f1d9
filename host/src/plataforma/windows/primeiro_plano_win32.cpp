/*
 * Puts a window in front by briefly sharing the input state of the thread that holds the
 * foreground. Each step goes through the `ChamadasPrimeiroPlano` interface, whose version here
 * forwards straight to Win32, so the sequence does not depend on a real desktop.
 */
#include "plataforma/windows/primeiro_plano_win32.hpp"

namespace ravoqt::win32 {

namespace {

class ChamadasReais final : public ChamadasPrimeiroPlano {
  public:
    HWND frente() override { return GetForegroundWindow(); }
    DWORD fio_de(HWND janela) override { return GetWindowThreadProcessId(janela, nullptr); }
    DWORD fio_atual() override { return GetCurrentThreadId(); }
    bool pendurada(HWND janela) override { return IsHungAppWindow(janela) != FALSE; }
    bool ligar_entrada(DWORD de, DWORD a, bool ligar) override {
        return AttachThreadInput(de, a, ligar ? TRUE : FALSE) != FALSE;
    }
    bool por_em_frente(HWND janela) override { return SetForegroundWindow(janela) != FALSE; }
    void trazer_ao_topo(HWND janela) override { BringWindowToTop(janela); }
    void focar(HWND janela) override { SetFocus(janela); }
};

}  // namespace

ChamadasPrimeiroPlano& chamadas_do_sistema() {
    static ChamadasReais reais;
    return reais;
}

bool tomar_primeiro_plano(HWND janela, ChamadasPrimeiroPlano& chamadas) {
    const HWND outra = chamadas.frente();
    const DWORD meu = chamadas.fio_atual();
    // Zero means there is nothing to join: no window is in front, or `janela` already is.
    const DWORD dela = outra != nullptr && outra != janela ? chamadas.fio_de(outra) : 0;
    // Joined to the foreground's input, this thread counts as the one the user acted in.
    const bool ligado = dela != 0 && dela != meu && !chamadas.pendurada(outra) &&
                        chamadas.ligar_entrada(meu, dela, true);
    chamadas.por_em_frente(janela);
    chamadas.trazer_ao_topo(janela);
    chamadas.focar(janela);
    // Left joined, the two threads would go on sharing focus and key state.
    if (ligado) chamadas.ligar_entrada(meu, dela, false);
    // The answer comes from asking again, not from what SetForegroundWindow returned.
    return chamadas.frente() == janela;
}

}  // namespace ravoqt::win32
