#pragma once

#include <windows.h>

#include <span>
#include <vector>

#include "plataforma/teclado.hpp"

namespace ravoqt::win32 {

// The events as SendInput wants them: virtual-key codes, scan code 0, time 0, no extra
// information; KEYEVENTF_KEYUP on releases.
std::vector<INPUT> entradas_de_teclas(std::span<const EventoTecla> eventos);

// Keystrokes through one SendInput call, so no real key press can slip in between.
class TecladoSendInput final : public Teclado {
  public:
    bool enviar(std::span<const EventoTecla> eventos) override;
};

}  // namespace ravoqt::win32
