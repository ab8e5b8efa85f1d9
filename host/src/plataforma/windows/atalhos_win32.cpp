/*
 * Turns global chords into press and release events, using RegisterHotKey for the press and a
 * polling timer for the release. Registering and unregistering run through `janela_.executar`, and
 * one id names both the hot key and its timer. `presos_` is shared with callers of registado() and
 * guarded by `trinco_`, which is let go before the receiver is called, so the receiver may call
 * back into this service.
 */
#include "plataforma/windows/atalhos_win32.hpp"

#include <algorithm>
#include <utility>

#include "plataforma/windows/sistema_win32.hpp"

namespace ravoqt::win32 {

namespace {

// How often a held chord's key is looked at to see it released.
constexpr UINT intervalo_largar_ms = 25;

// For capital letters and digits the virtual-key code equals the character code, so `tecla` can be
// cast directly: 'Z' is 0x5A in both. A lower-case 'z' would be 0x7A, the code of F11.
bool tecla_valida(char tecla) {
    return (tecla >= 'A' && tecla <= 'Z') || (tecla >= '0' && tecla <= '9');
}

}  // namespace

UINT modificadores_win32(const Acorde& acorde) {
    // Super+Shift gives MOD_NOREPEAT | MOD_WIN | MOD_SHIFT, which is 0x400C.
    UINT m = MOD_NOREPEAT;
    if ((acorde.modificadores & mod_super) != 0U) m |= MOD_WIN;
    if ((acorde.modificadores & mod_ctrl) != 0U) m |= MOD_CONTROL;
    if ((acorde.modificadores & mod_shift) != 0U) m |= MOD_SHIFT;
    if ((acorde.modificadores & mod_alt) != 0U) m |= MOD_ALT;
    return m;
}

AtalhosWin32::AtalhosWin32()
    : janela_(L"ravoQT.Atalhos", JanelaOculta::Tipo::so_mensagens,
              [this](UINT m, WPARAM w, LPARAM l) { return tratar(m, w, l); }) {}

// The hidden window still exists while this body runs, so its handle can be used to free the hot
// keys and stop the release timers.
AtalhosWin32::~AtalhosWin32() {
    const std::lock_guard trinco(trinco_);
    for (const auto& preso : presos_) {
        UnregisterHotKey(janela_.hwnd(), preso.id);
        KillTimer(janela_.hwnd(), static_cast<UINT_PTR>(preso.id));
    }
    presos_.clear();
}

bool AtalhosWin32::registado(const Acorde& acorde) {
    const std::lock_guard trinco(trinco_);
    return std::any_of(presos_.begin(), presos_.end(),
                       [&](const Preso& p) { return p.acorde == acorde; });
}

Resultado<> AtalhosWin32::registar(const Acorde& acorde) {
    // This failure is what the caller gets if the task below is never run.
    Resultado<> resultado = Falha{"não correu"};
    janela_.executar([&] { resultado = registar_no_fio(acorde); });
    return resultado;
}

Resultado<> AtalhosWin32::desregistar(const Acorde& acorde) {
    Resultado<> resultado = Falha{"não correu"};
    janela_.executar([&] { resultado = desregistar_no_fio(acorde); });
    return resultado;
}

void AtalhosWin32::ao_evento(Receptor receptor) {
    // Replaced through the window, like the other changes, because ao_premir and vigiar_largar
    // read `receptor_` without the lock.
    janela_.executar([&] { receptor_ = std::move(receptor); });
}

Resultado<> AtalhosWin32::registar_no_fio(const Acorde& acorde) {
    if (janela_.hwnd() == nullptr) return falha_do_sistema(janela_.erro());
    if (!tecla_valida(acorde.tecla)) return Falha{"a tecla não tem código de tecla virtual"};
    // registado() takes `trinco_` itself, and a std::mutex must not be locked twice by one thread,
    // so the lock here is taken only after this call.
    if (registado(acorde)) return Falha{"já registado por este processo"};
    const int id = proximo_id_++;
    if (RegisterHotKey(janela_.hwnd(), id, modificadores_win32(acorde),
                       static_cast<UINT>(acorde.tecla)) == 0) {
        // ERROR_HOTKEY_ALREADY_REGISTERED (1409): another program holds the chord.
        return ultima_falha();
    }
    const std::lock_guard trinco(trinco_);
    presos_.push_back({acorde, id, false});
    return {};
}

Resultado<> AtalhosWin32::desregistar_no_fio(const Acorde& acorde) {
    int id = 0;
    {
        const std::lock_guard trinco(trinco_);
        const auto it = std::find_if(presos_.begin(), presos_.end(),
                                     [&](const Preso& p) { return p.acorde == acorde; });
        if (it == presos_.end()) return Falha{"o atalho não estava registado"};
        id = it->id;
    }
    // The entry is erased only after the system has let the chord go. On failure it stays in
    // `presos_`, so registado() remains true and the call can be repeated.
    if (UnregisterHotKey(janela_.hwnd(), id) == 0) return ultima_falha();
    // The chord may be held down at this moment, with its release timer still running.
    KillTimer(janela_.hwnd(), static_cast<UINT_PTR>(id));
    const std::lock_guard trinco(trinco_);
    std::erase_if(presos_, [&](const Preso& p) { return p.id == id; });
    return {};
}

// For both messages `w` carries the chord's id, as the timer is created under the hot key's
// number. An empty result marks a message not handled here.
std::optional<LRESULT> AtalhosWin32::tratar(UINT mensagem, WPARAM w, LPARAM /*l*/) {
    if (mensagem == WM_HOTKEY) {
        ao_premir(static_cast<int>(w));
        return 0;
    }
    if (mensagem == WM_TIMER) {
        vigiar_largar(static_cast<UINT_PTR>(w));
        return 0;
    }
    return std::nullopt;
}

void AtalhosWin32::ao_premir(int id) {
    std::optional<Acorde> acorde;
    {
        const std::lock_guard trinco(trinco_);
        for (auto& preso : presos_) {
            // A press before the last one was seen released is not reported again.
            if (preso.id == id && !preso.em_baixo) {
                preso.em_baixo = true;
                acorde = preso.acorde;
            }
        }
    }
    if (!acorde) return;
    // The release is noticed at a timer tick, so it is reported up to about one interval late.
    SetTimer(janela_.hwnd(), static_cast<UINT_PTR>(id), intervalo_largar_ms, nullptr);
    if (receptor_) receptor_(*acorde, EstadoTecla::premida);
}

// Only the chord's letter or digit is watched: letting go of Win while Z stays down is not yet a
// release. The early return keeps the timer going for the next look.
void AtalhosWin32::vigiar_largar(UINT_PTR id) {
    std::optional<Acorde> acorde;
    {
        const std::lock_guard trinco(trinco_);
        for (auto& preso : presos_) {
            if (static_cast<UINT_PTR>(preso.id) != id || !preso.em_baixo) continue;
            // The high bit: the key is down right now.
            if ((GetAsyncKeyState(static_cast<unsigned char>(preso.acorde.tecla)) & 0x8000) != 0) {
                return;
            }
            preso.em_baixo = false;
            acorde = preso.acorde;
        }
    }
    // Reached on release, and also when no held chord has this id any more; then the timer just
    // stops and nothing is reported.
    KillTimer(janela_.hwnd(), id);
    if (acorde && receptor_) receptor_(*acorde, EstadoTecla::largada);
}

}  // namespace ravoqt::win32
