#pragma once

#include <string_view>

#include "entrada.hpp"
#include "estado.hpp"
#include "plataforma/janela.hpp"

namespace ravoqt {

inline constexpr std::string_view evento_entrada = "ravoqt:entrada";
inline constexpr std::string_view evento_atalho = "ravoqt:atalho";

// Deliver an entry: store it as pending (replacing an earlier one), emit "ravoqt:entrada" with
// its JSON, then restore, show and focus the window "main". Any thread; never fails.
void entregar(Estado& estado, Shell& shell, const Entrada& entrada);

}  // namespace ravoqt
