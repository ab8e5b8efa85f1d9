#pragma once

#include <windows.h>

namespace ravoqt::win32 {

// The system calls that taking the foreground makes: the real ones, or a test's model of the
// foreground lock.
class ChamadasPrimeiroPlano {
  public:
    ChamadasPrimeiroPlano() = default;
    ChamadasPrimeiroPlano(const ChamadasPrimeiroPlano&) = delete;
    ChamadasPrimeiroPlano& operator=(const ChamadasPrimeiroPlano&) = delete;
    virtual ~ChamadasPrimeiroPlano() = default;

    virtual HWND frente() = 0;                                      // GetForegroundWindow
    virtual DWORD fio_de(HWND janela) = 0;                          // GetWindowThreadProcessId
    virtual DWORD fio_atual() = 0;                                  // GetCurrentThreadId
    virtual bool pendurada(HWND janela) = 0;                        // IsHungAppWindow
    virtual bool ligar_entrada(DWORD de, DWORD a, bool ligar) = 0;  // AttachThreadInput
    virtual bool por_em_frente(HWND janela) = 0;                    // SetForegroundWindow
    virtual void trazer_ao_topo(HWND janela) = 0;                   // BringWindowToTop
    virtual void focar(HWND janela) = 0;                            // SetFocus
};

ChamadasPrimeiroPlano& chamadas_do_sistema();

// Brings `janela` (of the calling thread) to the foreground with the keyboard focus. Windows
// gives the foreground only to the process the user last acted in; after a hotkey and the
// capture's own keystrokes that is the program in front, so the calling thread joins the input
// of the foreground window's thread for the call (never a hung one's), and leaves it again.
// Whether `janela` is in front afterwards.
bool tomar_primeiro_plano(HWND janela, ChamadasPrimeiroPlano& chamadas = chamadas_do_sistema());

}  // namespace ravoqt::win32
