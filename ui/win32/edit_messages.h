#pragma once
// The messages an edit box answers about its text and selection, answered for the log (WM_GETTEXT,
// WM_GETTEXTLENGTH, WM_SETTEXT, EM_GETSEL, EM_SETSEL, EM_REPLACESEL, EM_SCROLLCARET,
// EM_GETLINECOUNT, EM_SETLIMITTEXT, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR), so that programs and
// assistive technology that read an edit box read it too. EM_GETLINECOUNT counts lines, not
// wrapped rows, as the scroll bar does.

#include "log/log_box.h"

#include "ui/win32/windows_api.h"

#include <optional>

namespace ui::win32 {

// The answer to one of those messages; nothing for any other message.
std::optional<LRESULT> AnswerEditMessage(console_log::LogBox& box, UINT message, WPARAM wp,
                                         LPARAM lp);

} // namespace ui::win32
