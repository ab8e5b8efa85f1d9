#pragma once

#include <memory>
#include <string>

#include "plataforma/teclado.hpp"

namespace ravoqt {

class LigacaoX11;

// Keystrokes through the XTest extension, on a connection of its own (any thread may send, one
// batch at a time). Before the batch every modifier still held and the Z key are let go: while the
// shortcut's keys are down our own grab would take the copy chord instead of the program in front.
class TecladoXTest final : public Teclado {
  public:
    // `ecra`: the X display name; empty means $DISPLAY.
    explicit TecladoXTest(std::string ecra = {});
    ~TecladoXTest() override;
    TecladoXTest(const TecladoXTest&) = delete;
    TecladoXTest& operator=(const TecladoXTest&) = delete;

    bool enviar(std::span<const EventoTecla> eventos) override;

  private:
    std::unique_ptr<LigacaoX11> ligacao_;
};

}  // namespace ravoqt
