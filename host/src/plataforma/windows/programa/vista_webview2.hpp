#pragma once

// The web view's COM objects, for the files of the window shell only.
#include <WebView2.h>

#include "plataforma/windows/programa/com.hpp"
#include "plataforma/windows/programa/shell_webview2.hpp"

namespace ravoqt {

struct ShellWebView2::Web {
    com::Ptr<ICoreWebView2Environment> ambiente;
    com::Ptr<ICoreWebView2Controller> controlador;
    com::Ptr<ICoreWebView2> vista;
};

}  // namespace ravoqt
