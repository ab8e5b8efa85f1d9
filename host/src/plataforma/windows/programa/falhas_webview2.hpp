#pragma once

#include <windows.h>

#include <string>

namespace ravoqt {

// Why the web view could not start, as the user must hear it: each has its own remedy.
enum class FalhaWebView2 {
    runtime_ausente,  // no WebView2 Runtime: install it
    runtime_antigo,   // one is installed but too old for this program: update it
    pasta_em_uso,     // the user-data folder is held by other engine processes: wait, retry
    outra,
};

// The reason behind a failure code of the environment's creation. `runtime_instalado` tells
// whether the loader reports an installed runtime at all (then "not found" means too old).
FalhaWebView2 classificar_falha_webview2(HRESULT codigo, bool runtime_instalado);

// What the message box says, in English or Portuguese.
std::wstring texto_falha_webview2(FalhaWebView2 falha, bool ingles, HRESULT codigo);

}  // namespace ravoqt
