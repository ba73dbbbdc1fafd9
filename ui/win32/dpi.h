#pragma once
// Dots per inch. The window definition is in pixels at 96 DPI; the window scales it to the DPI
// of the monitor it is on. The calls newer than Windows 7 are looked up at run time and used
// where Windows has them.

#include "ui/win32/windows_api.h"

namespace ui::win32 {

inline constexpr UINT kDefinitionDpi = 96;

// Per-monitor awareness (v2) where Windows has it, from Windows 10 version 1703; awareness of
// the system's DPI before. The manifest says the same; this covers a program built without it.
void DeclareDpiAwareness();

// The DPI the window is shown at: its monitor's, or the system's where Windows has no
// per-monitor DPI.
UINT DpiOf(HWND w);

// A length of the window definition at `dpi`.
inline int Scaled(int length, UINT dpi) {
    return MulDiv(length, static_cast<int>(dpi), static_cast<int>(kDefinitionDpi));
}

} // namespace ui::win32
