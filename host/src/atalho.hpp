#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "aplicacao.hpp"
#include "plataforma/atalhos.hpp"

namespace ravoqt {

// The two chords, fixed: Win+Z (Super+Z on Linux) and the fallback Ctrl+Shift+Alt+C.
inline constexpr Acorde acorde_win_z{mod_super, 'Z'};
inline constexpr Acorde acorde_reserva{mod_ctrl | mod_shift | mod_alt, 'C'};

inline constexpr std::string_view id_icone_bandeja = "ravoqt";
inline constexpr std::string_view mensagem_win_z_preso =
    "Win+Z: o Explorador ainda não o largou — fica para a próxima sessão";

// Pacing of the background tasks.
inline constexpr std::chrono::milliseconds pausa_tentativa_win_z{1000};
inline constexpr int tentativas_win_z = 10;
inline constexpr std::chrono::milliseconds pausa_vigia_win_z{30000};

// "ravoQT — " followed by the label, Win+Z named as the platform names it (`dica_win_z`).
std::string dica_bandeja(const TextosBandeja& textos, std::string_view rotulo);

// Stores the label of the shortcut in force in Estado, tells the page ("ravoqt:atalho") and sets
// the tray tooltip. Any thread.
void anunciar_atalho(Aplicacao& app, const std::string& rotulo);

// Takes Win+Z when it can (letting go of the fallback), else the fallback; stores the label in
// Estado, tells the page ("ravoqt:atalho") and sets the tray tooltip. Returns the label. Any
// thread; overlapping calls may briefly store the fallback after another stored Win+Z, which the
// next call of the retrying task puts right.
std::string registar_atalho(Aplicacao& app);

// After a file-manager restart: up to 10 attempts, one second apart, to get Win+Z; once held, the
// tray's `winz` entry says so.
void tentar_win_z(Aplicacao& app);

// While the fallback is active: every 30 seconds, until Win+Z is held.
void vigiar_win_z(Aplicacao& app);

// The tray's `winz` action: restart the file manager (on the caller's thread), then try for
// Win+Z on a thread of its own (tentar_win_z).
void reiniciar_explorador(Aplicacao& app);

}  // namespace ravoqt
