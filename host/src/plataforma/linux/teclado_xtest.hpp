#pragma once

#include <string>

#include "plataforma/teclado.hpp"

namespace ravoqt {

// Keystrokes through the XTest extension, on a connection of its own per batch (so any thread
// may send). Before the batch every modifier still held and the Z key are let go: while the
// shortcut's keys are down our own grab would take the copy chord instead of the program in front.
class TecladoXTest final : public Teclado {
  public:
    // `ecra`: the X display name; empty means $DISPLAY.
    explicit TecladoXTest(std::string ecra = {});

    bool enviar(std::span<const EventoTecla> eventos) override;

  private:
    std::string ecra_;
};

}  // namespace ravoqt
