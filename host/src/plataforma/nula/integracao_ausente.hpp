#pragma once

#include "plataforma/integracao.hpp"

namespace ravoqt {

// The integration where the platform offers none (on Linux: no HOME, so no user folders):
// nothing is installed, and installing says so.
class IntegracaoAusente final : public Integracao {
  public:
    bool esta_registado() override { return false; }
    Resultado<> instalar_integracao() override { return Falha{"integração indisponível"}; }
    void remover_integracao() override {}
    Resultado<> tirar_win_z() override { return {}; }
    void reiniciar_gestor_ficheiros() override {}
};

}  // namespace ravoqt
