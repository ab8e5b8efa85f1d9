#pragma once

#include <WebView2.h>
#include <windows.h>

#include <optional>
#include <string>

namespace ravoqt {

// WebView2Loader.dll, loaded at run time from beside the program only: a missing DLL is then an
// error the program reports instead of a loader failure before main.
using CriarAmbienteWebView2 =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using VersaoWebView2Disponivel = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

struct CarregadorWebView2 {
    HMODULE modulo = nullptr;                   // NULL when the DLL did not load
    CriarAmbienteWebView2 criar = nullptr;      // NULL when it lacks the function
    VersaoWebView2Disponivel versao = nullptr;  // likewise
};

// The loader, loaded on the first call.
const CarregadorWebView2& carregador_webview2();

// Whether WebView2 can run here: the loader DLL beside the program and an installed WebView2
// Runtime. Nothing when it can; otherwise what is missing, for the log.
std::optional<std::string> verificar_webview2();

// A failure code as the log shows it: 0x8007139F.
std::string texto_hresult(HRESULT codigo);

}  // namespace ravoqt
