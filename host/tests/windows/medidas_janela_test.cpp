// The window's size is the size of its client area, where the page is shown: a real window made
// with the outer size has exactly that client area, at the DPI the window is drawn at.
#include "plataforma/windows/medidas_janela.hpp"

#include <gtest/gtest.h>

namespace ravoqt::win32 {
namespace {

TEST(MedidasJanela, AWindowOfTheOuterSizeHasTheClientAreaAsked) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ravoQT.TesteMedidas";
    RegisterClassW(&wc);
    HDC ecra = GetDC(nullptr);
    const UINT dpi = static_cast<UINT>(GetDeviceCaps(ecra, LOGPIXELSX));
    ReleaseDC(nullptr, ecra);
    for (const SIZE pedido : {SIZE{1100, 680}, SIZE{520, 320}}) {
        SCOPED_TRACE(pedido.cx);
        const SIZE exterior = tamanho_exterior(pedido.cx, pedido.cy, dpi, WS_OVERLAPPEDWINDOW);
        EXPECT_GT(exterior.cx, MulDiv(pedido.cx, static_cast<int>(dpi), 96));
        EXPECT_GT(exterior.cy, MulDiv(pedido.cy, static_cast<int>(dpi), 96));
        HWND janela =
            CreateWindowExW(0, wc.lpszClassName, L"medidas", WS_OVERLAPPEDWINDOW, 0, 0, exterior.cx,
                            exterior.cy, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(janela, nullptr);
        RECT cliente{};
        GetClientRect(janela, &cliente);
        EXPECT_EQ(cliente.right - cliente.left, MulDiv(pedido.cx, static_cast<int>(dpi), 96));
        EXPECT_EQ(cliente.bottom - cliente.top, MulDiv(pedido.cy, static_cast<int>(dpi), 96));
        DestroyWindow(janela);
    }
    // At twice the DPI the client area doubles and the frame grows with it.
    const SIZE a96 = tamanho_exterior(1100, 680, 96, WS_OVERLAPPEDWINDOW);
    const SIZE a192 = tamanho_exterior(1100, 680, 192, WS_OVERLAPPEDWINDOW);
    EXPECT_GE(a192.cx - 2200, a96.cx - 1100);
    EXPECT_GE(a192.cy - 1360, a96.cy - 680);
}

}  // namespace
}  // namespace ravoqt::win32
