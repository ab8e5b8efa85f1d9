#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

#include "plataforma/atalhos.hpp"
#include "plataforma/windows/janela_oculta.hpp"

namespace ravoqt::win32 {

// RegisterHotKey's modifier bits for a chord (MOD_NOREPEAT always: a held chord is one press).
UINT modificadores_win32(const Acorde& acorde);

// Global shortcuts through RegisterHotKey on a hidden window of the message loop's thread.
// Registrations from other threads are carried out there and their result handed back. Another
// program holding the chord makes RegisterHotKey fail with error 1409 (hot key already
// registered): that is the "taken" failure, with the system's text. WM_HOTKEY is a press; the
// release is seen by watching the chord's key until it goes up. Every chord still held is
// unregistered when the service goes. Create and destroy it on the loop's thread.
class AtalhosWin32 final : public ServicoAtalhos {
  public:
    AtalhosWin32();
    ~AtalhosWin32() override;
    AtalhosWin32(const AtalhosWin32&) = delete;
    AtalhosWin32& operator=(const AtalhosWin32&) = delete;
    AtalhosWin32(AtalhosWin32&&) = delete;
    AtalhosWin32& operator=(AtalhosWin32&&) = delete;

    bool registado(const Acorde& acorde) override;
    Resultado<> registar(const Acorde& acorde) override;
    Resultado<> desregistar(const Acorde& acorde) override;
    void ao_evento(Receptor receptor) override;

    // The hidden window that receives WM_HOTKEY (for tests).
    [[nodiscard]] HWND janela() const { return janela_.hwnd(); }

  private:
    struct Preso {
        Acorde acorde;
        int id = 0;
        bool em_baixo = false;
    };

    std::optional<LRESULT> tratar(UINT mensagem, WPARAM w, LPARAM l);
    Resultado<> registar_no_fio(const Acorde& acorde);
    Resultado<> desregistar_no_fio(const Acorde& acorde);
    void ao_premir(int id);
    void vigiar_largar(UINT_PTR id);

    std::mutex trinco_;  // guards presos_ for registado() from other threads
    std::vector<Preso> presos_;
    int proximo_id_ = 1;
    Receptor receptor_;
    JanelaOculta janela_;
};

}  // namespace ravoqt::win32
