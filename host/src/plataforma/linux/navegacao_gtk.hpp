#pragma once

#include <webkit2/webkit2.h>

#include "servidor_web.hpp"

namespace ravoqt {

// What the web view may do beyond showing our page: it navigates to `servidor`'s page only
// (a link the user follows to the web opens in the browser, any other navigation and every new
// window is refused), and its context menu appears only in editable fields. `servidor` must
// outlive the view.
void limitar_navegacao(WebKitWebView* vista, const ServidorWeb& servidor);

}  // namespace ravoqt
