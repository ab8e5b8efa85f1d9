#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "servidor_web.hpp"

namespace ravoqt {

// The page's files built into the program (Brotli-compressed by host/ferramentas/embutir) and the
// bridge script, as the Windows shell serves and injects them. WebView2 does not decode
// Content-Encoding in intercepted responses, so files are decompressed here.

// True when the program was built without the page.
bool pagina_embutida_vazia();
// The file served at an address path ("/" is "/index.html"), decompressed; nothing when there is
// none or its embedded data is damaged.
std::optional<FicheiroPagina> ficheiro_da_pagina(std::string_view caminho);
// The script that defines window.__RAVOQT__ before the page's own scripts run (a file of the
// page's build); nothing when it is missing or damaged.
std::optional<std::string> script_ponte_windows();

}  // namespace ravoqt
