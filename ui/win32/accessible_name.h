#pragma once
// A name for assistive technology (MSAA's accName) on a control whose caption does not name it.
// Windows guesses an edit box's or a combo box's name from a label just before it; Wine makes no
// such guess for a combo box, the previews and the log have no label before them, and the log's
// own window text is the whole log. So the control answers for itself: its standard accessible
// object, with the name given (and, for a window class of our own, the role).

#include "ui/win32/windows_api.h"

#include <optional>
#include <string>

namespace ui::win32 {

void GiveAccessibleName(HWND control, const std::wstring& name, std::optional<LONG> role = {});

} // namespace ui::win32
