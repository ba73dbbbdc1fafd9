/*
 * Translates the edit-box messages into calls on a LogBox, so anything that reads or drives an
 * edit box through messages works on the log. LogWindow::Handle calls it before any other handler
 * and goes on to them only when it returns nullopt. Lengths and offsets are read from and passed
 * to the box as they stand; only WM_GETTEXT and EM_GETSEL adapt them to the caller's buffer or to
 * 16-bit packing.
 */
#include "ui/win32/edit_messages.h"

#include "ui/win32/win32_text.h"

#include <algorithm>
#include <cwchar>

namespace ui::win32 {

std::optional<LRESULT> AnswerEditMessage(console_log::LogBox& box, UINT message, WPARAM wp,
                                         LPARAM lp) {
    switch (message) {
    case WM_GETTEXT: {
        // A zero-sized buffer has no room even for the terminator, so nothing is written and 0 is
        // returned.
        if (wp == 0) {
            return 0;
        }
        const auto& text = box.Content();
        // wp counts the terminator: with wp = 6 and a 10-unit log, wanted is 5, and at most 5
        // units plus the terminator are written.
        const std::size_t wanted = std::min<std::size_t>(wp - 1, text.Length());
        std::u16string out = text.Text({}, text.At(wanted));
        // When the position for wanted yields fewer units than wanted, one CR is appended so the
        // copy reaches the length the caller was promised.
        if (out.size() < wanted) {
            out += u'\r'; // cut between CR and LF
        }
        std::copy(out.begin(), out.end(), reinterpret_cast<char16_t*>(lp));
        reinterpret_cast<wchar_t*>(lp)[out.size()] = L'\0';
        return static_cast<LRESULT>(out.size());
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(box.Content().Length());
    case WM_SETTEXT: {
        const auto* text = reinterpret_cast<const wchar_t*>(lp);
        // A null pointer empties the log.
        box.SetText(text != nullptr ? AsUtf16(text, wcslen(text)) : std::u16string_view());
        return TRUE;
    }
    case EM_GETSEL: {
        const auto [start, end] = box.SelectionOffsets();
        if (wp != 0) {
            *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(start);
        }
        if (lp != 0) {
            *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(end);
        }
        // The packed result holds each offset in 16 bits, so an offset past 0xFFFF makes it -1,
        // while the DWORD outputs still receive the full values.
        return start > 0xFFFF || end > 0xFFFF ? -1 : MAKELRESULT(start, end);
    }
    case EM_SETSEL: {
        const auto start = static_cast<int>(wp);
        const auto end = static_cast<int>(lp);
        const std::size_t length = box.Content().Length();
        // A negative end means the end of the text, so wp 0 and lp -1 select everything; offsets
        // past the end are clamped to the length.
        if (start < 0) { // no selection, the caret where it is
            const std::size_t caret = box.Content().Offset(box.CaretPosition());
            box.Select(caret, caret);
        } else {
            const std::size_t to = end < 0 ? length : std::min<std::size_t>(end, length);
            box.Select(std::min<std::size_t>(start, length), to);
        }
        return 0;
    }
    case EM_REPLACESEL: {
        const auto* text = reinterpret_cast<const wchar_t*>(lp);
        box.ReplaceSelection(text != nullptr ? AsUtf16(text, wcslen(text)) : std::u16string_view());
        return 0;
    }
    case EM_SCROLLCARET:
        box.ScrollToCaret();
        return TRUE;
    case EM_GETLINECOUNT:
        return static_cast<LRESULT>(box.Content().LineCount());
    case EM_SETLIMITTEXT: // the log's budget is its only limit
        return 0;
    case WM_CUT:
        box.Cut();
        return 0;
    case WM_COPY:
        box.Copy();
        return 0;
    case WM_PASTE:
        box.Paste();
        return 0;
    case WM_CLEAR:
        box.DeleteSelection();
        return 0;
    // nullopt tells Handle to try its other handlers.
    default:
        return std::nullopt;
    }
}

} // namespace ui::win32
