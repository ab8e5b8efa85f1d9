#pragma once

#include <gdk/gdk.h>

#include <mutex>
#include <vector>

#include "plataforma/atalhos.hpp"

namespace ravoqt {

// Global shortcuts as passive key grabs on the root window, on GDK's own X connection. A chord is
// grabbed four times, with and without NumLock and CapsLock, so that it works whatever their
// state. Another client holding the same grab makes XGrabKey fail with BadAccess: that is the
// "taken by another program" failure. Created and destroyed on the main loop.
class AtalhosX11 final : public ServicoAtalhos {
  public:
    explicit AtalhosX11(GdkDisplay* ecra);
    ~AtalhosX11() override;
    AtalhosX11(const AtalhosX11&) = delete;
    AtalhosX11& operator=(const AtalhosX11&) = delete;

    bool registado(const Acorde& acorde) override;
    Resultado<> registar(const Acorde& acorde) override;
    Resultado<> desregistar(const Acorde& acorde) override;
    void ao_evento(Receptor receptor) override;

  private:
    struct Preso {
        Acorde acorde;
        int codigo_tecla = 0;
        unsigned mascara = 0;
        bool em_baixo = false;  // pressed and not yet released: repeats are swallowed
    };

    Resultado<> registar_no_ciclo(const Acorde& acorde);
    Resultado<> desregistar_no_ciclo(const Acorde& acorde);
    void filtrar(const void* evento_x);
    static GdkFilterReturn filtro(GdkXEvent* evento, GdkEvent* evento_gdk, gpointer dados);

    GdkDisplay* ecra_;
    std::mutex trinco_;  // guards presos_ for registado() from other threads
    std::vector<Preso> presos_;
    Receptor receptor_;
};

}  // namespace ravoqt
