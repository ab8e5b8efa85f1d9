#pragma once

#include <string_view>

#include "plataforma/janela.hpp"

namespace ravoqt {

// Told to the page at each press of the shortcut (or `--capturar` handed over), some 130 ms
// before the capture's entry: time for the page to have its frames running, since a page that
// has drawn nothing for a while draws its next change only a whole frame late.
inline constexpr std::string_view evento_captura = "ravoqt:captura";

inline void avisar_captura(Shell& shell) { shell.emitir(evento_captura, "null"); }

}  // namespace ravoqt
