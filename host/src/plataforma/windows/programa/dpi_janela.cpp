/*
 * Finds the DPI for a window or a monitor, looking newer system functions up at run time so the
 * program still starts where they do not exist. Both paths end in the system DPI, and finally in
 * 96.
 */
#include "plataforma/windows/programa/dpi_janela.hpp"

namespace ravoqt::win32 {

UINT dpi_da_janela(HWND hwnd) {
    using Funcao = UINT(WINAPI*)(HWND);
    static const auto funcao = reinterpret_cast<Funcao>(  // NOLINT: optional API (Windows 10 1607)
        reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // A null window skips the call and gets the system DPI, which dpi_do_monitor relies on.
    if (funcao != nullptr && hwnd != nullptr) return funcao(hwnd);
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96U;
}

UINT dpi_do_monitor(HMONITOR monitor) {
    using Funcao = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    UINT x = 0;
    UINT y = 0;
    if (shcore != nullptr) {
        const auto funcao = reinterpret_cast<Funcao>(  // NOLINT: optional API (Windows 8.1)
            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        if (funcao != nullptr && SUCCEEDED(funcao(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y))) {
            // Windows reports the same value for both axes, so x is enough.
            return x;
        }
    }
    return dpi_da_janela(nullptr);
}

}  // namespace ravoqt::win32
