#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entrada.hpp"
#include "estado.hpp"
#include "plataforma/janela.hpp"

namespace ravoqt {

inline constexpr std::string_view evento_entrada = "ravoqt:entrada";
inline constexpr std::string_view evento_atalho = "ravoqt:atalho";

// Whether a delivery brings the window "main" forward.
enum class Trazer { janela, nada };

// Deliver an entry: store it as pending (replacing an earlier one), emit "ravoqt:entrada" with
// its JSON, then (unless told otherwise) restore, show and focus the window "main". Any thread;
// never fails.
void entregar(Estado& estado, Shell& shell, const Entrada& entrada, Trazer trazer = Trazer::janela);

// The real paths behind a path text the page sends back: the paths of the entry delivered last
// that the page has as that text (a name that is not UTF-8 reaches the page with U+FFFD in it);
// otherwise the text itself.
std::vector<std::string> caminhos_reais(Estado& estado, const std::string& texto);

}  // namespace ravoqt
