/*
 * Turns a WebView2 startup failure into a message for the user, in two steps. The failure code and
 * whether a runtime is installed are first reduced to a small set of causes; the cause then
 * selects a text in English or Portuguese that says what to do next. Neither step shows anything
 * or keeps state.
 */
#include "plataforma/windows/programa/falhas_webview2.hpp"

#include <cwchar>

namespace ravoqt {

FalhaWebView2 classificar_falha_webview2(HRESULT codigo, bool runtime_instalado) {
    // These codes are Win32 errors wrapped as HRESULTs, so the comparison needs the same wrapping:
    // error 2, file not found, arrives as 0x80070002, and a bare 2 would not match.
    if (codigo == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
        codigo == HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED)) {
        // The same code covers two situations, and only the caller's flag separates them: with a
        // runtime present it is taken as too old, otherwise as absent.
        return runtime_instalado ? FalhaWebView2::runtime_antigo : FalhaWebView2::runtime_ausente;
    }
    // Another process (often our own engine's, still ending) holds the folder, or holds it with
    // other options.
    if (codigo == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) ||
        codigo == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) ||
        codigo == HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION) || codigo == E_ACCESSDENIED) {
        return FalhaWebView2::pasta_em_uso;
    }
    // Any code not listed above ends here, and its message is the one that shows the number.
    return FalhaWebView2::outra;
}

std::wstring texto_falha_webview2(FalhaWebView2 falha, bool ingles, HRESULT codigo) {
    constexpr const wchar_t* pagina = L"https://developer.microsoft.com/microsoft-edge/webview2/";
    switch (falha) {
        case FalhaWebView2::runtime_ausente:
            // The first piece is made a std::wstring because a literal and the pointer pagina
            // cannot be added to each other. The + binds tighter than ?:, so each language has its
            // own complete sentence around the address.
            return ingles ? std::wstring(
                                L"ravoQT needs the Microsoft Edge WebView2 Runtime, which "
                                L"is not installed on this computer.\n\nInstall it from "
                                L"Microsoft's page ") +
                                pagina + L" (\"Evergreen Bootstrapper\") and start ravoQT again."
                          : std::wstring(
                                L"O ravoQT precisa do Microsoft Edge WebView2 Runtime, que "
                                L"não está instalado neste computador.\n\nInstale-o a "
                                L"partir da página da Microsoft ") +
                                pagina + L" (\"Evergreen Bootstrapper\") e volte a abrir o ravoQT.";
        case FalhaWebView2::runtime_antigo:
            return ingles ? std::wstring(
                                L"The Microsoft Edge WebView2 Runtime on this computer is "
                                L"too old for ravoQT.\n\nUpdate it (Windows Update, or "
                                L"Microsoft's page ") +
                                pagina + L") and start ravoQT again."
                          : std::wstring(
                                L"O Microsoft Edge WebView2 Runtime deste computador é "
                                L"antigo demais para o ravoQT.\n\nAtualize-o (pelo Windows "
                                L"Update ou pela página da Microsoft ") +
                                pagina + L") e volte a abrir o ravoQT.";
        case FalhaWebView2::pasta_em_uso:
            // No address is inserted here, so both branches are plain literals and the chosen one
            // is converted on return.
            return ingles ? L"ravoQT's data folder (%LOCALAPPDATA%\\ravoQT\\WebView2) is still in "
                            L"use, "
                            L"perhaps by a ravoQT that is closing.\n\nWait a moment and start "
                            L"ravoQT again."
                          : L"A pasta de dados do ravoQT (%LOCALAPPDATA%\\ravoQT\\WebView2) ainda "
                            L"está em uso, talvez por um ravoQT que está a fechar.\n\nEspere um "
                            L"momento e volte a abrir o ravoQT.";
        // Leaves the switch for the general message below, which also serves a value that matches
        // no case.
        case FalhaWebView2::outra:
            break;
    }
    wchar_t hex[16];
    // The cast matches %lX, which expects an unsigned long while HRESULT is signed. E_FAIL, for
    // example, gives 0x80004005.
    std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(codigo));
    return ingles ? std::wstring(L"The Microsoft Edge WebView2 Runtime did not start (") + hex +
                        L").\n\nStart ravoQT again; if it happens again, reinstall the runtime "
                        L"from " +
                        pagina
                  : std::wstring(L"O Microsoft Edge WebView2 Runtime não arrancou (") + hex +
                        L").\n\nVolte a abrir o ravoQT; se acontecer de novo, reinstale o "
                        L"runtime a partir de " +
                        pagina;
}

}  // namespace ravoqt
