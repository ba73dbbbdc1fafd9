#pragma once
// Where the window definition puts a control, at a DPI, and where it really is.

#include "ui/win32/dpi.h"
#include "ui/window_definition.h"

#include "ui/win32/windows_api.h"

namespace win32_test {

// The control's rectangle in the window's client area at `dpi`: left, top, width and height,
// each scaled from the definition's 96-DPI pixels. (A combo box's closed height is the one its
// font gives it, near the definition's.)
inline RECT PlaceOf(const ui::ControlDef& def, UINT dpi) {
    POINT origin{0, 0};
    for (const auto& other : ui::WindowDefinition().controls) {
        if ((other.kind == ui::Kind::GroupBox && def.container == ui::Container::Group) ||
            (other.kind == ui::Kind::TabControl &&
             (def.container == ui::Container::Page0 || def.container == ui::Container::Page1))) {
            origin = {other.left, other.top};
        }
    }
    const int left = ui::win32::Scaled(origin.x + def.left, dpi);
    const int top = ui::win32::Scaled(origin.y + def.top, dpi);
    return {left, top, left + ui::win32::Scaled(def.width, dpi),
            top + ui::win32::Scaled(def.height, dpi)};
}

// A window's rectangle in its parent's client area.
inline RECT RectInParent(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace win32_test
