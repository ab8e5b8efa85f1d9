#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ravoqt {

// Files a file manager drops on the web view. WebKitGTK hands the page a drop of local files
// without them (no File, and their addresses withheld), so the shell reads the drop's
// "text/uri-list" itself, just before the web view takes the same data, and passes the local
// paths on; the page's own drop handling goes ahead unchanged. On the main loop; `vista` must
// outlive the program's run.
void ouvir_ficheiros_largados(GtkWidget* vista,
                              std::function<void(std::vector<std::string>)> ao_largar);

}  // namespace ravoqt
