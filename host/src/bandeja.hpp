#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "aplicacao.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/resultado.hpp"

namespace ravoqt {

inline constexpr std::string_view id_abrir = "abrir";
inline constexpr std::string_view id_registo = "registo";
inline constexpr std::string_view id_winz = "winz";
inline constexpr std::string_view id_sair = "sair";
inline constexpr std::string_view texto_abrir = "Abrir o ravoQT";
inline constexpr std::string_view texto_remover = "Remover do botão direito e do arranque";
inline constexpr std::string_view texto_instalar =
    "Pôr no botão direito do Explorador e no arranque";
inline constexpr std::string_view texto_sair = "Sair";

// The `registo` entry's text for the integration's current state.
std::string_view texto_registo(bool registado);

// The four entries, in order, for the active shortcut's label and the integration's state.
std::vector<EntradaMenu> entradas_bandeja(std::string_view rotulo, bool registado);

// Builds the tray icon with its menu; yields the `winz` entry's id. A failure fails the start.
Resultado<std::string> montar_bandeja(Aplicacao& app, std::string_view rotulo);

// A menu choice, on the event-loop thread. Every failure is ignored.
void ao_menu(Aplicacao& app, std::string_view id);

// An event on the icon: a completed left click shows and focuses the window.
void ao_icone(Aplicacao& app, const EventoIcone& evento);

}  // namespace ravoqt
