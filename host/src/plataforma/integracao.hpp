#pragma once

#include "plataforma/resultado.hpp"

namespace ravoqt {

// The file-manager integration: the "Abrir no ravoQT" entry, the start at sign-in, and Win+Z
// taken from the file manager where the file manager holds it. Windows keeps it in the registry
// (integracao_registo.hpp); Linux in freedesktop files under the user's folders
// (linux/integracao_xdg.hpp); where neither is possible the program uses
// nula/integracao_ausente.hpp.
class Integracao {
  public:
    Integracao() = default;
    Integracao(const Integracao&) = delete;
    Integracao& operator=(const Integracao&) = delete;
    virtual ~Integracao() = default;

    // Whether the entry on folders exists.
    virtual bool esta_registado() = 0;
    // Writes the menu entries and the start at sign-in, then takes Win+Z; stops at the first
    // error (what was written stays).
    virtual Resultado<> instalar_integracao() = 0;
    // Deletes what the installation wrote and gives Win+Z back when this program took it.
    // Never fails: each missing piece is skipped.
    virtual void remover_integracao() = 0;
    virtual Resultado<> tirar_win_z() = 0;
    // Takes Win+Z and restarts the file manager, blocking the caller; reports nothing. Does
    // nothing where the file manager does not hold Win+Z.
    virtual void reiniciar_gestor_ficheiros() = 0;
};

}  // namespace ravoqt
