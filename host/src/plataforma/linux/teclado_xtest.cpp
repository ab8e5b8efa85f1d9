#include "plataforma/linux/teclado_xtest.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "plataforma/linux/ligacao_x11.hpp"

namespace ravoqt {
namespace {

// The keysyms a Windows virtual-key code stands for; empty for codes with no key here.
std::vector<KeySym> simbolos(std::uint16_t codigo) {
    switch (codigo) {
        case 0x10:
            return {XK_Shift_L, XK_Shift_R};
        case 0x11:
            return {XK_Control_L, XK_Control_R};
        case 0x12:
            return {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_ISO_Level3_Shift};
        case 0x5B:
            return {XK_Super_L};
        case 0x5C:
            return {XK_Super_R};
        default:
            break;
    }
    if (codigo >= 'A' && codigo <= 'Z') {
        return {static_cast<KeySym>(XK_a + (codigo - 'A'))};
    }
    return {};
}

using MapaTeclas = std::array<char, 32>;

bool em_baixo(const MapaTeclas& mapa, KeyCode codigo) {
    return (static_cast<unsigned char>(mapa[codigo / 8]) & (1U << (codigo % 8U))) != 0;
}

void largar_se_em_baixo(Display* ligacao, const MapaTeclas& mapa, KeyCode codigo) {
    if (codigo != 0 && em_baixo(mapa, codigo)) {
        XTestFakeKeyEvent(ligacao, codigo, False, CurrentTime);
    }
}

// Lets go of every key bound to a modifier, and of the shortcut keys (Z, and C of the fallback
// chord), that is down right now. A shortcut key still held keeps our own grab of the keyboard
// active, and the grab would swallow the Ctrl+C meant for the program in front.
void largar_modificadores(Display* ligacao) {
    MapaTeclas mapa{};
    XQueryKeymap(ligacao, mapa.data());
    if (XModifierKeymap* modificadores = XGetModifierMapping(ligacao)) {
        for (int i = 0; i < 8 * modificadores->max_keypermod; ++i) {
            largar_se_em_baixo(ligacao, mapa, modificadores->modifiermap[i]);
        }
        XFreeModifiermap(modificadores);
    }
    largar_se_em_baixo(ligacao, mapa, XKeysymToKeycode(ligacao, XK_z));
    largar_se_em_baixo(ligacao, mapa, XKeysymToKeycode(ligacao, XK_c));
}

// The events the server sent the kept connection since the last batch: a change of the keyboard
// mapping among them updates what Xlib has cached of it, for the keys to be looked up afresh.
void ler_avisos(Display* x) {
    while (XPending(x) > 0) {
        XEvent evento{};
        XNextEvent(x, &evento);
        if (evento.type == MappingNotify) XRefreshKeyboardMapping(&evento.xmapping);
    }
}

bool enviar_em(Display* x, std::span<const EventoTecla> eventos) {
    ler_avisos(x);
    int evento_base = 0;
    int erro_base = 0;
    int maior = 0;
    int menor = 0;
    if (XTestQueryExtension(x, &evento_base, &erro_base, &maior, &menor) == False) {
        return false;
    }
    largar_modificadores(x);
    for (const EventoTecla& evento : eventos) {
        const std::vector<KeySym> lista = simbolos(evento.codigo);
        if (lista.empty()) {
            continue;
        }
        if (evento.premida) {
            const KeyCode codigo = XKeysymToKeycode(x, lista.front());
            if (codigo != 0) {
                XTestFakeKeyEvent(x, codigo, True, CurrentTime);
            }
            continue;
        }
        // A release lets go of whichever of the key's variants is down (left or right Ctrl…).
        MapaTeclas mapa{};
        XQueryKeymap(x, mapa.data());
        for (const KeySym simbolo : lista) {
            largar_se_em_baixo(x, mapa, XKeysymToKeycode(x, simbolo));
        }
    }
    XSync(x, False);
    return true;
}

}  // namespace

TecladoXTest::TecladoXTest(std::string ecra)
    : ligacao_(std::make_unique<LigacaoX11>(std::move(ecra))) {}

TecladoXTest::~TecladoXTest() = default;

bool TecladoXTest::enviar(std::span<const EventoTecla> eventos) {
    return ligacao_->com([eventos](Display* x) { return enviar_em(x, eventos); }).value_or(false);
}

}  // namespace ravoqt
