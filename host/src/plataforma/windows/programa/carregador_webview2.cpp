/*
 * Loads the WebView2 loader DLL once, looks up its two entry points and keeps them for the whole
 * run. The availability check goes through that same cached record and stops at the first missing
 * piece: the DLL, its functions, then the runtime itself.
 */
#include "plataforma/windows/programa/carregador_webview2.hpp"

#include "plataforma/windows/programa/com.hpp"

namespace ravoqt {

std::string texto_hresult(HRESULT codigo) {
    // "0x", eight digits and the closing NUL take 11 of the 16 characters.
    char texto[16];
    wsprintfA(texto, "0x%08lX", static_cast<unsigned long>(codigo));
    return texto;
}

const CarregadorWebView2& carregador_webview2() {
    // A failed load is kept as well: a DLL put in place later is noticed only after a restart.
    static const CarregadorWebView2 c = [] {
        CarregadorWebView2 r;
        // Only beside the program: never a DLL of that name from the working folder or PATH.
        r.modulo =
            LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                           LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (r.modulo != nullptr) {
            r.criar =
                reinterpret_cast<CriarAmbienteWebView2>(  // NOLINT: the loader's exported function
                    reinterpret_cast<void*>(
                        GetProcAddress(r.modulo, "CreateCoreWebView2EnvironmentWithOptions")));
            r.versao = reinterpret_cast<VersaoWebView2Disponivel>(  // NOLINT
                reinterpret_cast<void*>(
                    GetProcAddress(r.modulo, "GetAvailableCoreWebView2BrowserVersionString")));
        }
        return r;
    }();
    return c;
}

std::optional<std::string> verificar_webview2() {
    const CarregadorWebView2& c = carregador_webview2();
    if (c.modulo == nullptr) {
        return "WebView2Loader.dll não carregou (erro " + std::to_string(GetLastError()) + ")";
    }
    if (c.criar == nullptr || c.versao == nullptr)
        return "WebView2Loader.dll não tem as suas funções";
    com::TextoCom versao;
    // The null folder asks for the installed runtime instead of a fixed copy shipped with a
    // program.
    const HRESULT r = c.versao(nullptr, versao.receber());
    if (FAILED(r) || versao.texto().empty()) {
        return "o WebView2 Runtime não está instalado (" + texto_hresult(r) + ")";
    }
    return std::nullopt;
}

}  // namespace ravoqt
