#pragma once

#include <WebView2.h>

namespace ravoqt {

// The web view set up as an app window rather than a browser: no zoom, status bar, developer
// tools, host objects, web messages or browser keys; no browser entries in the context menu
// (text fields keep cut, copy and paste).
void aplicar_ajustes(ICoreWebView2* vista);

}  // namespace ravoqt
