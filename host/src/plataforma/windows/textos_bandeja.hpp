#pragma once

#include <string_view>

#include "plataforma/bandeja.hpp"

namespace ravoqt {

// The tray's words on Windows: the entries go into Explorer's right-click menu, and taking Win+Z
// from Explorer restarts it.
inline constexpr TextosBandeja textos_bandeja_windows_pt{
    .abrir = "Abrir o ravoQT",
    .instalar = "Pôr no botão direito do Explorador e no arranque",
    .remover = "Remover do botão direito e do arranque",
    .winz_obtido = "Atalho: Win+Z",
    .winz_pedir = "Ativar o Win+Z agora (reinicia o Explorador)",
    .sair = "Sair",
    .dica_win_z = "Win+Z",
};
inline constexpr TextosBandeja textos_bandeja_windows_en{
    .abrir = "Open ravoQT",
    .instalar = "Add to Explorer's right-click menu and to startup",
    .remover = "Remove from the right-click menu and from startup",
    .winz_obtido = "Shortcut: Win+Z",
    .winz_pedir = "Turn on Win+Z now (restarts Explorer)",
    .sair = "Quit",
    .dica_win_z = "Win+Z",
};

// English when the language tag starts with "en" (as for the page), else Portuguese.
constexpr const TextosBandeja& textos_bandeja_windows(std::string_view idioma) {
    return idioma.starts_with("en") ? textos_bandeja_windows_en : textos_bandeja_windows_pt;
}

}  // namespace ravoqt
