#pragma once

#include <windows.h>

namespace ravoqt::win32 {

// The outer size of a window of style `estilo` (no menu) whose client area is `largura` ×
// `altura` logical pixels at `dpi`: the frame and title bar added at that DPI, as Windows 10 1607
// and later draw them (AdjustWindowRectExForDpi), else as the system's own DPI draws them.
SIZE tamanho_exterior(int largura, int altura, UINT dpi, DWORD estilo, DWORD estilo_ext = 0);

}  // namespace ravoqt::win32
