#pragma once

#include <webkit2/webkit2.h>

namespace ravoqt {

// The page lives in another process; when it dies, `vista` loads it again rather than leave a
// blank window (the pending entry, if any, is asked for again by the page). A page that keeps
// dying is not restarted in a loop: at most once every ten seconds.
void recarregar_ao_cair(WebKitWebView* vista);

}  // namespace ravoqt
