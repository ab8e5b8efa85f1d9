#pragma once

#include <webkit2/webkit2.h>

#include "servidor_web.hpp"

namespace ravoqt {

// The test probe's hooks in the window (see sonda.hpp); each does nothing while the probe is
// off.

// Records every answer of `servidor`'s channel as a "resposta" line.
void sondar_respostas(ServidorWeb& servidor);

// Test builds only: on SIGUSR1, `vista` runs the script the desktop tests left beside the
// probe's file and the probe records its result. `vista` must live until the program ends.
void sondar_scripts(WebKitWebView* vista);

}  // namespace ravoqt
