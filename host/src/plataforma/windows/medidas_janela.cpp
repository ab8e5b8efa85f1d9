/*
 * Scales a client size to the DPI and lets the system grow it by the frame of the given styles.
 */
#include "plataforma/windows/medidas_janela.hpp"

namespace ravoqt::win32 {

SIZE tamanho_exterior(int largura, int altura, UINT dpi, DWORD estilo, DWORD estilo_ext) {
    using Ajustar = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto ajustar =
        reinterpret_cast<Ajustar>(  // NOLINT: optional API (Windows 10 1607)
            reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    // 96 DPI is one to one: 800 × 600 at 144 gives 1200 × 900.
    RECT r{0, 0, MulDiv(largura, static_cast<int>(dpi), 96),
           MulDiv(altura, static_cast<int>(dpi), 96)};
    if (ajustar == nullptr || ajustar(&r, estilo, FALSE, estilo_ext, dpi) == FALSE) {
        AdjustWindowRectEx(&r, estilo, FALSE, estilo_ext);
    }
    // The frame pushes left and top below zero, hence the subtraction.
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace ravoqt::win32
