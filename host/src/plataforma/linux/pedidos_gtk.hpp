#pragma once

#include <webkit2/webkit2.h>

#include "servidor_web.hpp"

namespace ravoqt {

// WebKitGTK serves custom schemes: the page under ravoqt://localhost/, the channel under
// ipc://localhost/.
inline constexpr OrigensWeb origens_gtk{"ravoqt://localhost", "ipc://localhost/"};

// Registers both schemes of `origens_gtk` on `contexto` (secure, CORS-enabled), each request
// going to `ao_pedido` with `dados`.
void registar_esquemas(WebKitWebContext* contexto, WebKitURISchemeRequestCallback ao_pedido,
                       gpointer dados);

// Hands one request of WebKitGTK to `servidor` and sends its answer back to the engine when the
// server gives it (once, on the main loop). `vista` is the app's web view: only its requests
// carry the address of the document shown.
void atender_pedido(WebKitURISchemeRequest* pedido, ServidorWeb& servidor, WebKitWebView* vista);

}  // namespace ravoqt
