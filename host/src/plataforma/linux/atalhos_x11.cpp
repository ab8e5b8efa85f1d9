/*
 * Turns registered key chords into pressed and released calls to one receiver, using passive X
 * grabs on the root window. A request to add or drop a chord runs on the main loop, which
 * translates it to a keycode and modifier mask, grabs or ungrabs it, and updates presos_. GDK then
 * hands X events to a filter that looks them up in presos_ and tracks whether the key is down. The
 * mutex covers presos_ and the receiver; it is released before X grab calls and before the
 * receiver runs.
 */
#include "plataforma/linux/atalhos_x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <string>

#include "plataforma/linux/ciclo_principal.hpp"

namespace ravoqt {
namespace {

// Modifier mask that carries a keysym (Num_Lock, Super_L…), or 0 when no modifier does.
unsigned mascara_de(Display* ligacao, KeySym simbolo) {
    // The zero test below must come before the map search: unused cells of the modifier map hold
    // keycode 0 and would match a key that does not exist.
    const KeyCode codigo = XKeysymToKeycode(ligacao, simbolo);
    if (codigo == 0) {
        return 0;
    }
    XModifierKeymap* mapa = XGetModifierMapping(ligacao);
    if (mapa == nullptr) {
        return 0;
    }
    unsigned mascara = 0;
    // The map is eight rows, one per modifier bit, of max_keypermod keycodes each. With 4 keycodes
    // per row, a match in cell 24 is row 6, column 0, which gives 1 << 6 = 64, that is Mod4Mask.
    for (int modificador = 0; modificador < 8 && mascara == 0; ++modificador) {
        for (int i = 0; i < mapa->max_keypermod; ++i) {
            if (mapa->modifiermap[modificador * mapa->max_keypermod + i] == codigo) {
                mascara = 1U << static_cast<unsigned>(modificador);
                break;
            }
        }
    }
    XFreeModifiermap(mapa);
    return mascara;
}

// Looked up on the server because the bit depends on the keyboard setup; Mod4Mask stands in when
// Super_L is on no modifier.
unsigned mascara_super(Display* ligacao) {
    const unsigned mascara = mascara_de(ligacao, XK_Super_L);
    return mascara != 0 ? mascara : Mod4Mask;
}

unsigned mascara_num_lock(Display* ligacao) {
    const unsigned mascara = mascara_de(ligacao, XK_Num_Lock);
    return mascara != 0 ? mascara : Mod2Mask;
}

unsigned mascara_x(Display* ligacao, unsigned modificadores) {
    unsigned mascara = 0;
    if ((modificadores & mod_super) != 0) {
        mascara |= mascara_super(ligacao);
    }
    if ((modificadores & mod_ctrl) != 0) {
        mascara |= ControlMask;
    }
    if ((modificadores & mod_shift) != 0) {
        mascara |= ShiftMask;
    }
    if ((modificadores & mod_alt) != 0) {
        mascara |= Mod1Mask;
    }
    return mascara;
}

// The four lock states a chord is grabbed under.
std::array<unsigned, 4> variantes(Display* ligacao) {
    // X matches a grab on the exact modifier state, so each lock combination needs its own. For
    // Ctrl+Shift (4 | 1 = 5) with NumLock on Mod2 (16), the grabs are made with 5, 7, 21 and 23.
    const unsigned num = mascara_num_lock(ligacao);
    return {0U, LockMask, num, LockMask | num};
}

std::string texto_erro(Display* ligacao, int codigo) {
    if (codigo == BadAccess) {
        return "o atalho já está tomado por outro programa";
    }
    std::array<char, 256> texto{};
    XGetErrorText(ligacao, codigo, texto.data(), static_cast<int>(texto.size()));
    return "erro do X " + std::to_string(codigo) + ": " + texto.data();
}

// Undoes the four grabs of one chord. Callers set an error trap first, since an X error outside
// one would end the program through GDK's handler.
void largar(Display* ligacao, int codigo_tecla, unsigned mascara) {
    const Window raiz = DefaultRootWindow(ligacao);
    for (const unsigned variante : variantes(ligacao)) {
        XUngrabKey(ligacao, codigo_tecla, mascara | variante, raiz);
    }
}

}  // namespace

AtalhosX11::AtalhosX11(GdkDisplay* ecra) : ecra_(ecra) {
    // Held keys repeat as presses only (no fake releases), so a repeat is recognisable.
    Bool suportado = False;
    XkbSetDetectableAutoRepeat(GDK_DISPLAY_XDISPLAY(ecra_), True, &suportado);
    // A null window means the filter sees the events of every window, the root included. Removal
    // needs the same function and data pointer.
    gdk_window_add_filter(nullptr, &AtalhosX11::filtro, this);
}

AtalhosX11::~AtalhosX11() {
    gdk_window_remove_filter(nullptr, &AtalhosX11::filtro, this);
    Display* ligacao = GDK_DISPLAY_XDISPLAY(ecra_);
    gdk_x11_display_error_trap_push(ecra_);
    for (const Preso& preso : presos_) {
        largar(ligacao, preso.codigo_tecla, preso.mascara);
    }
    gdk_x11_display_error_trap_pop_ignored(ecra_);
}

bool AtalhosX11::registado(const Acorde& acorde) {
    const std::lock_guard trava(trinco_);
    return std::ranges::any_of(presos_, [&](const Preso& p) { return p.acorde == acorde; });
}

Resultado<> AtalhosX11::registar(const Acorde& acorde) {
    // The chord is captured by value: after a timeout the task may still run, when the caller's
    // reference is no longer valid.
    auto resultado =
        no_ciclo_e_esperar<Resultado<>>([this, acorde] { return registar_no_ciclo(acorde); });
    if (!resultado) {
        return Falha{"o ciclo de eventos não respondeu"};
    }
    return *resultado;
}

Resultado<> AtalhosX11::desregistar(const Acorde& acorde) {
    auto resultado =
        no_ciclo_e_esperar<Resultado<>>([this, acorde] { return desregistar_no_ciclo(acorde); });
    if (!resultado) {
        return Falha{"o ciclo de eventos não respondeu"};
    }
    return *resultado;
}

void AtalhosX11::ao_evento(Receptor receptor) {
    const std::lock_guard trava(trinco_);
    receptor_ = std::move(receptor);
}

Resultado<> AtalhosX11::registar_no_ciclo(const Acorde& acorde) {
    // Registering a chord twice succeeds without a second grab. registado() takes trinco_ itself,
    // so the lock must not be held here.
    if (registado(acorde)) {
        return {};
    }
    if (acorde.tecla < 'A' || acorde.tecla > 'Z') {
        return Falha{"tecla sem correspondência no X"};
    }
    Display* ligacao = GDK_DISPLAY_XDISPLAY(ecra_);
    // Letters are looked up by their unshifted keysym: 'C' gives XK_a + 2, which is XK_c. The
    // range test above keeps this sum within a to z.
    const KeySym simbolo = XK_a + (acorde.tecla - 'A');
    const int codigo_tecla = XKeysymToKeycode(ligacao, simbolo);
    if (codigo_tecla == 0) {
        return Falha{"tecla sem correspondência no teclado"};
    }
    const unsigned mascara = mascara_x(ligacao, acorde.modificadores);
    const Window raiz = DefaultRootWindow(ligacao);

    // Grab errors arrive asynchronously; popping the trap syncs with the server, so a refusal of
    // any of the four is known before the chord is recorded.
    gdk_x11_display_error_trap_push(ecra_);
    for (const unsigned variante : variantes(ligacao)) {
        // With owner_events False the key is reported against the root window even when one of our
        // own windows has the focus, which is what filtrar() tests for. The async modes keep other
        // input flowing during the grab.
        XGrabKey(ligacao, codigo_tecla, mascara | variante, raiz, False, GrabModeAsync,
                 GrabModeAsync);
    }
    const int erro = gdk_x11_display_error_trap_pop(ecra_);
    if (erro != 0) {
        // Some variants may have been granted before the refusal: give them back.
        gdk_x11_display_error_trap_push(ecra_);
        largar(ligacao, codigo_tecla, mascara);
        gdk_x11_display_error_trap_pop_ignored(ecra_);
        return Falha{texto_erro(ligacao, erro)};
    }
    const std::lock_guard trava(trinco_);
    presos_.push_back(Preso{acorde, codigo_tecla, mascara, false});
    return {};
}

Resultado<> AtalhosX11::desregistar_no_ciclo(const Acorde& acorde) {
    Preso preso;
    {
        const std::lock_guard trava(trinco_);
        const auto it =
            std::ranges::find_if(presos_, [&](const Preso& p) { return p.acorde == acorde; });
        if (it == presos_.end()) {
            return Falha{"o atalho não estava registado"};
        }
        // Copied so that the lock is not held while waiting for the X server.
        preso = *it;
    }
    Display* ligacao = GDK_DISPLAY_XDISPLAY(ecra_);
    gdk_x11_display_error_trap_push(ecra_);
    largar(ligacao, preso.codigo_tecla, preso.mascara);
    const int erro = gdk_x11_display_error_trap_pop(ecra_);
    // On an error the entry stays in presos_, so registado() still answers true and the call can
    // be repeated.
    if (erro != 0) {
        return Falha{texto_erro(ligacao, erro)};
    }
    const std::lock_guard trava(trinco_);
    std::erase_if(presos_, [&](const Preso& p) { return p.acorde == acorde; });
    return {};
}

GdkFilterReturn AtalhosX11::filtro(GdkXEvent* evento, GdkEvent* /*evento_gdk*/, gpointer dados) {
    static_cast<AtalhosX11*>(dados)->filtrar(evento);
    // Other key events under our grab (the rest of the chord) are ours alone: let GDK drop them.
    return GDK_FILTER_CONTINUE;
}

void AtalhosX11::filtrar(const void* evento_x) {
    const auto* evento = static_cast<const XEvent*>(evento_x);
    if (evento->type != KeyPress && evento->type != KeyRelease) {
        return;
    }
    const XKeyEvent& tecla = evento->xkey;
    Display* ligacao = GDK_DISPLAY_XDISPLAY(ecra_);
    if (tecla.window != DefaultRootWindow(ligacao)) {
        return;
    }
    // Lock bits are removed, then only the four chord modifiers are compared, so mouse buttons and
    // the layout group do not matter. State 23 (Ctrl, Shift, CapsLock, NumLock on Mod2) becomes 5
    // and matches a chord stored with mask 5.
    const unsigned sem_bloqueios = tecla.state & ~(LockMask | mascara_num_lock(ligacao));
    const unsigned relevantes = ShiftMask | ControlMask | Mod1Mask | mascara_super(ligacao);

    // The receiver and its arguments are copied out under the lock and used after it is released,
    // so a receiver that calls back into registado() or registar() does not deadlock on trinco_.
    Receptor receptor;
    Acorde acorde;
    EstadoTecla estado = EstadoTecla::premida;
    {
        const std::lock_guard trava(trinco_);
        // Several chords may share a keycode and differ by mask, so a mismatch goes on to the next
        // entry; the first match ends the search.
        for (Preso& preso : presos_) {
            if (static_cast<int>(tecla.keycode) != preso.codigo_tecla) {
                continue;
            }
            if (evento->type == KeyPress) {
                // A press of a chord already marked as down is an auto-repeat and is not reported
                // again until its release.
                if ((sem_bloqueios & relevantes) != preso.mascara || preso.em_baixo) {
                    continue;
                }
                preso.em_baixo = true;
                estado = EstadoTecla::premida;
            } else {
                // The modifiers may be let go before the key: a release matches by key alone.
                if (!preso.em_baixo) {
                    continue;
                }
                preso.em_baixo = false;
                estado = EstadoTecla::largada;
            }
            acorde = preso.acorde;
            receptor = receptor_;
            break;
        }
    }
    if (receptor) {
        receptor(acorde, estado);
    }
}

}  // namespace ravoqt
