#pragma once

#include <cstdint>
#include <span>

namespace ravoqt {

// One synthetic key event, by Windows virtual-key code. Other platforms translate the codes they
// know (Shift 0x10, Ctrl 0x11, Alt 0x12, left/right Windows 0x5B/0x5C, letters 'A'..'Z') and skip
// the rest, such as 0xE8, which no key is assigned to.
struct EventoTecla {
    std::uint16_t codigo = 0;
    bool premida = false;
};

// Keystrokes sent to the program in front.
class Teclado {
  public:
    Teclado() = default;
    Teclado(const Teclado&) = delete;
    Teclado& operator=(const Teclado&) = delete;
    virtual ~Teclado() = default;

    // Sends the events as one batch (SendInput on Windows; XTest, flushed once, on Linux).
    // Returns whether the system accepted them; callers may ignore it.
    virtual bool enviar(std::span<const EventoTecla> eventos) = 0;
};

}  // namespace ravoqt
