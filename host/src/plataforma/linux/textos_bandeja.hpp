#pragma once

#include <string_view>

#include "plataforma/bandeja.hpp"

namespace ravoqt {

// The tray's words on Linux: the entries are added to the file managers' right-click menus; the
// chord is Super+Z, and no file manager holds it, so taking it restarts nothing.
inline constexpr TextosBandeja textos_bandeja_linux_pt{
    .abrir = "Abrir o ravoQT",
    .instalar = "Pôr no botão direito do gestor de ficheiros e no arranque",
    .remover = "Remover do botão direito e do arranque",
    .winz_obtido = "Atalho: Super+Z",
    .winz_pedir = "Ativar o Super+Z agora",
    .sair = "Sair",
    .dica_win_z = "Super+Z",
};
inline constexpr TextosBandeja textos_bandeja_linux_en{
    .abrir = "Open ravoQT",
    .instalar = "Add to the file manager's right-click menu and to startup",
    .remover = "Remove from the right-click menu and from startup",
    .winz_obtido = "Shortcut: Super+Z",
    .winz_pedir = "Turn on Super+Z now",
    .sair = "Quit",
    .dica_win_z = "Super+Z",
};

// English when the language tag starts with "en" (as for the page), else Portuguese.
constexpr const TextosBandeja& textos_bandeja_linux(std::string_view idioma) {
    return idioma.starts_with("en") ? textos_bandeja_linux_en : textos_bandeja_linux_pt;
}

}  // namespace ravoqt
