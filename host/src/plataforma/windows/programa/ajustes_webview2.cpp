#include "plataforma/windows/programa/ajustes_webview2.hpp"

#include "plataforma/windows/programa/com.hpp"

namespace ravoqt {

void aplicar_ajustes(ICoreWebView2* vista) {
    com::Ptr<ICoreWebView2Settings> ajustes;
    if (SUCCEEDED(vista->get_Settings(ajustes.receber())) && ajustes) {
        // An app window, not a browser: no zoom, no status bar, no browser keys (reload, find,
        // print, developer tools); the page's own keys keep working.
        ajustes->put_IsZoomControlEnabled(FALSE);
        ajustes->put_IsStatusBarEnabled(FALSE);
        ajustes->put_AreDevToolsEnabled(FALSE);
        ajustes->put_AreHostObjectsAllowed(FALSE);
        ajustes->put_IsWebMessageEnabled(FALSE);
        ajustes->put_IsScriptEnabled(TRUE);
        if (auto a3 = ajustes.como<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
            a3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        }
        if (auto a5 = ajustes.como<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
            a5->put_IsPinchZoomEnabled(FALSE);
        }
        if (auto a6 = ajustes.como<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
            a6->put_IsSwipeNavigationEnabled(FALSE);
        }
    }
    EventRegistrationToken ficha{};
    // Browser entries (reload, back, inspect) make no sense in an app window; cut, copy and paste
    // in text fields stay.
    if (auto v11 =
            com::Ptr<ICoreWebView2>::copiar(vista).como<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
        v11->add_ContextMenuRequested(
            com::tratador<ICoreWebView2ContextMenuRequestedEventHandler>(
                IID_ICoreWebView2ContextMenuRequestedEventHandler,
                [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                    com::Ptr<ICoreWebView2ContextMenuTarget> alvo;
                    BOOL editavel = FALSE;
                    if (SUCCEEDED(args->get_ContextMenuTarget(alvo.receber())) && alvo) {
                        alvo->get_IsEditable(&editavel);
                    }
                    if (!editavel) args->put_Handled(TRUE);
                    return S_OK;
                })
                .get(),
            &ficha);
    } else if (com::Ptr<ICoreWebView2Settings> a;
               SUCCEEDED(vista->get_Settings(a.receber())) && a) {
        a->put_AreDefaultContextMenusEnabled(FALSE);
    }
}

}  // namespace ravoqt
