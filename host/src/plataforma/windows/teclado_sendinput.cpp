/*
 * Turns key events into INPUT records and injects them as one batch, in the order given.
 */
#include "plataforma/windows/teclado_sendinput.hpp"

namespace ravoqt::win32 {

std::vector<INPUT> entradas_de_teclas(std::span<const EventoTecla> eventos) {
    std::vector<INPUT> entradas;
    entradas.reserve(eventos.size());
    for (const auto& evento : eventos) {
        INPUT entrada{};
        entrada.type = INPUT_KEYBOARD;
        entrada.ki.wVk = evento.codigo;
        entrada.ki.wScan = 0;
        entrada.ki.dwFlags = evento.premida ? 0 : KEYEVENTF_KEYUP;
        entrada.ki.time = 0;
        entrada.ki.dwExtraInfo = 0;
        entradas.push_back(entrada);
    }
    return entradas;
}

bool TecladoSendInput::enviar(std::span<const EventoTecla> eventos) {
    // SendInput reports zero inserted events as a failure, so an empty batch succeeds here without
    // calling it.
    if (eventos.empty()) return true;
    std::vector<INPUT> entradas = entradas_de_teclas(eventos);
    const UINT enviados =
        SendInput(static_cast<UINT>(entradas.size()), entradas.data(), sizeof(INPUT));
    // A partial insertion counts as failure, though the events already inserted stay in the input
    // stream.
    return enviados == entradas.size();
}

}  // namespace ravoqt::win32
