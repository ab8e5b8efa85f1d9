#pragma once

#include <windows.h>

namespace ravoqt::win32 {

// The DPI a window is drawn at (GetDpiForWindow, Windows 10 1607), else the system's; the
// system's for no window.
UINT dpi_da_janela(HWND hwnd);
// The effective DPI of a monitor (GetDpiForMonitor, Windows 8.1), else the system's.
UINT dpi_do_monitor(HMONITOR monitor);

}  // namespace ravoqt::win32
