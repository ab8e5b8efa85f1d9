// The window "main": JanelaWin32, and the window procedure of the shell's window.
#include <WebView2.h>

#include "log.hpp"
#include "plataforma/windows/medidas_janela.hpp"
#include "plataforma/windows/primeiro_plano_win32.hpp"
#include "plataforma/windows/programa/dpi_janela.hpp"
#include "plataforma/windows/programa/shell_webview2.hpp"
#include "plataforma/windows/programa/vista_webview2.hpp"

namespace ravoqt {

void JanelaWin32::mostrar() {
    // When this changes the visibility, Windows sends WM_SHOWWINDOW, and `tratar` then makes the
    // web view visible as well.
    shell_.no_ciclo([this] { ShowWindow(shell_.hwnd_, SW_SHOW); });
}

void JanelaWin32::restaurar() {
    shell_.no_ciclo([this] {
        // Only when minimized: SW_RESTORE on a maximized window would shrink it to its normal
        // size.
        if (IsIconic(shell_.hwnd_)) ShowWindow(shell_.hwnd_, SW_RESTORE);
    });
}

void JanelaWin32::focar() {
    shell_.no_ciclo([this] {
        HWND hwnd = shell_.hwnd_;
        // A later start allowed us (AllowSetForegroundWindow) before handing its arguments over;
        // after the shortcut the program in front holds the right, and we borrow its input.
        if (!win32::tomar_primeiro_plano(hwnd)) {
            escrever_log("janela: o Windows não deu o primeiro plano à janela");
        }
        // The controller may not exist yet; the window is still brought forward, and only the
        // page's focus is skipped.
        if (shell_.web_ && shell_.web_->controlador) {
            shell_.web_->controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
    });
}

void JanelaWin32::esconder() {
    shell_.no_ciclo([this] { ShowWindow(shell_.hwnd_, SW_HIDE); });
}

void JanelaWin32::ao_pedir_fecho(std::function<bool()> tratador) {
    // Without `mutable` the captured handler would be const, and the move inside would copy it
    // instead.
    shell_.no_ciclo([this, tratador = std::move(tratador)]() mutable {
        tratador_fecho_ = std::move(tratador);
    });
}

LRESULT CALLBACK ShellWebView2::procedimento(HWND hwnd, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == WM_NCCREATE) {
        const auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(l);  // NOLINT: Win32 idiom
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));  // NOLINT
    }
    auto* self =
        reinterpret_cast<ShellWebView2*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));  // NOLINT
    // Windows sends messages while the window is still being created, some before WM_NCCREATE has
    // stored the pointer. Until both the pointer and `hwnd_` are set they take the default path,
    // as `tratar` works through `hwnd_`.
    if (self == nullptr || self->hwnd_ == nullptr) return DefWindowProcW(hwnd, mensagem, w, l);
    return self->tratar(mensagem, w, l);
}

LRESULT ShellWebView2::tratar(UINT mensagem, WPARAM w, LPARAM l) {
    // The zero test matters because WM_NULL is message 0: with `msg_sair_` unset, it would
    // otherwise quit the program.
    if (mensagem == msg_sair_ && msg_sair_ != 0) {
        sair(0);
        return 0;
    }
    switch (mensagem) {
        case FilaTarefas::mensagem:
            fila_.executar();
            return 0;
        case WM_CLOSE: {
            // The window is never destroyed while the program runs: closing hides it.
            const bool cancelar = janela_->tratador_fecho_ ? janela_->tratador_fecho_() : true;
            // With no handler set, closing hides; a handler that answers false leaves the window
            // as it is. Returning 0 in both cases keeps DefWindowProcW from destroying it.
            if (cancelar) ShowWindow(hwnd_, SW_HIDE);
            return 0;
        }
        case WM_SIZE:
            ajustar_vista();
            return 0;
        case WM_SHOWWINDOW:
            // `w` is nonzero when the window is being shown. The message then goes on to the
            // default handling.
            if (web_->controlador) web_->controlador->put_IsVisible(w != 0 ? TRUE : FALSE);
            break;
        case WM_MOVE:
        case WM_MOVING:
            if (web_->controlador) web_->controlador->NotifyParentWindowPositionChanged();
            break;
        case WM_SETFOCUS:
            if (web_->controlador) {
                // The frame has nothing to type into, so the keyboard focus it receives is passed
                // on to the page.
                web_->controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            }
            return 0;
        case WM_GETMINMAXINFO: {
            auto* limites = reinterpret_cast<MINMAXINFO*>(l);  // NOLINT: Win32 idiom
            // The limit applies to the whole window, frame included, and is worked out at each
            // request, so it follows the DPI of the monitor the window is on.
            const SIZE minimo =
                win32::tamanho_exterior(definicoes_.largura_minima, definicoes_.altura_minima,
                                        win32::dpi_da_janela(hwnd_), WS_OVERLAPPEDWINDOW);
            limites->ptMinTrackSize.x = minimo.cx;
            limites->ptMinTrackSize.y = minimo.cy;
            return 0;
        }
        case WM_DPICHANGED: {
            const auto* sugerido = reinterpret_cast<const RECT*>(l);  // NOLINT: Win32 idiom
            // Windows suggests a rectangle for the new DPI as edges, so sizes are differences:
            // left 100 and right 900 give a width of 800. The flags keep the stacking order and
            // the active window unchanged.
            SetWindowPos(hwnd_, nullptr, sugerido->left, sugerido->top,
                         sugerido->right - sugerido->left, sugerido->bottom - sugerido->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_QUERYENDSESSION:
            // Only agrees to the session's end. Quitting waits for WM_ENDSESSION, where `w` is
            // zero if the end was called off and the program must go on.
            return TRUE;
        case WM_ENDSESSION:
            if (w != 0) sair(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, mensagem, w, l);
}

}  // namespace ravoqt
