#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aplicacao.hpp"
#include "plataforma/bandeja.hpp"
#include "plataforma/resultado.hpp"

namespace ravoqt {

// The menu's entries, in their order, and the ids the tray service knows them by.
enum class EntradaBandeja { abrir, integracao, winz, sair };
inline constexpr std::string_view id_abrir = "abrir";
inline constexpr std::string_view id_integracao = "integracao";
inline constexpr std::string_view id_winz = "winz";
inline constexpr std::string_view id_sair = "sair";
std::string id_de(EntradaBandeja entrada);
std::optional<EntradaBandeja> entrada_de(std::string_view id);

// The `integracao` entry's text for the integration's current state.
std::string_view texto_integracao(const TextosBandeja& textos, bool registado);

// The four entries, in order, for the active shortcut's label and the integration's state.
std::vector<EntradaMenu> entradas_bandeja(const TextosBandeja& textos, std::string_view rotulo,
                                          bool registado);

// Builds the tray icon with its menu; the icon's own click stands for `abrir`. A failure fails
// the start.
Resultado<> montar_bandeja(Aplicacao& app, std::string_view rotulo);

// A menu choice (or the icon's click), on the event-loop thread. Every failure is ignored;
// an unknown id does nothing.
void ao_menu(Aplicacao& app, std::string_view id);

}  // namespace ravoqt
