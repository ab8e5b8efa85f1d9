/*
 * Creates a top-level window whose procedure finds its C++ object through a pointer kept in the
 * window's user data and appends key messages to that object's list. Creation, focus, key delivery
 * and destruction all belong to one thread, the one that constructs the object.
 */
#pragma once

// A visible Wine window that takes the foreground and records the keys it receives.

#include <windows.h>

#include <utility>
#include <vector>

#include "processo_ajudante.hpp"

namespace ravoqt::win32::testes {

class JanelaTeclas {
  public:
    struct Tecla {
        WPARAM codigo;
        bool premida;
        bool operator==(const Tecla&) const = default;
    };

    JanelaTeclas() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &JanelaTeclas::procedimento;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ravoQT.TesteTeclas";
        // A second object in the same process fails to register again, harmlessly: the class
        // already exists and creation finds it by name.
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"teclas", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                50, 50, 300, 200, nullptr, nullptr, wc.hInstance, this);
    }
    // The window keeps this object's address, so the object must stay where it was built.
    JanelaTeclas(const JanelaTeclas&) = delete;
    JanelaTeclas& operator=(const JanelaTeclas&) = delete;
    JanelaTeclas(JanelaTeclas&&) = delete;
    JanelaTeclas& operator=(JanelaTeclas&&) = delete;
    ~JanelaTeclas() {
        if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    }

    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    std::vector<Tecla> teclas;

    // Brings the window in front with the keyboard focus (the window manager may take a moment).
    bool a_frente() {
        // GetFocus sees only the calling thread's queue, so call this on the window's own thread.
        return bombear_ate([&] {
            SetForegroundWindow(hwnd_);
            SetFocus(hwnd_);
            return GetForegroundWindow() == hwnd_ && GetFocus() == hwnd_;
        });
    }

  private:
    static LRESULT CALLBACK procedimento(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_NCCREATE) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams));
        }
        // Null for messages sent before WM_NCCREATE, hence the check.
        auto* eu = reinterpret_cast<JanelaTeclas*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (eu != nullptr) {
            // Auto-repeat adds further pressed entries; the SYS variants cover keys pressed with
            // Alt.
            if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) eu->teclas.push_back({w, true});
            if (m == WM_KEYUP || m == WM_SYSKEYUP) eu->teclas.push_back({w, false});
        }
        return DefWindowProcW(hwnd, m, w, l);
    }

    HWND hwnd_ = nullptr;
};

}  // namespace ravoqt::win32::testes
