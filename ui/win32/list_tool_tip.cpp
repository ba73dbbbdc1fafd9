/*
 * Gives each row of a combo box's drop-down list its own tooltip. The constructor finds the list
 * window, creates a tooltip it owns, registers a single tool and subclasses the list so that
 * ListProcedure sees its mouse, scroll and hide messages. Follow moves that one tool over the row
 * under the pointer and swaps in that row's text from hints_, which Set fills by index. Hide and
 * Clear reset the tracked row, and the destructor removes the subclass before destroying the
 * tooltip.
 */
#include "ui/win32/list_tool_tip.h"

#include <commctrl.h>
#include <windowsx.h>

namespace ui::win32 {

namespace {

// Pairs with ListProcedure to name this subclass for SetWindowSubclass and RemoveWindowSubclass.
constexpr UINT_PTR kSubclassId = 1;

// The tooltip finds a tool by its window and uId, so every message about the one tool builds this
// same key; the rectangle stays zeroed unless a caller fills it.
TTTOOLINFOW Tool(HWND list) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = list;
    tool.uId = 0;
    return tool;
}

} // namespace

ListToolTip::ListToolTip(HWND combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // Without a list no tooltip is made; Set still stores hints, but nothing shows them.
    if (!GetComboBoxInfo(combo, &info) || info.hwndList == nullptr) {
        return;
    }
    list_ = info.hwndList;
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                           WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, list_, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
    if (tip_ == nullptr) {
        return;
    }
    // One tool, moved over the item under the pointer; the list's mouse messages reach the
    // tooltip through the tool's own subclass.
    TTTOOLINFOW tool = Tool(list_);
    tool.uFlags = TTF_SUBCLASS;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // this is the subclass's reference data, which is why copying is deleted: the object must stay
    // at this address until the destructor removes the subclass.
    SetWindowSubclass(list_, &ListToolTip::ListProcedure, kSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
}

ListToolTip::~ListToolTip() {
    if (list_ != nullptr) {
        // Removing the subclass first keeps ListProcedure from reaching an object that is going
        // away.
        RemoveWindowSubclass(list_, &ListToolTip::ListProcedure, kSubclassId);
    }
    if (tip_ != nullptr) {
        DestroyWindow(tip_);
    }
}

void ListToolTip::Clear() {
    hints_.clear();
    Hide();
}

void ListToolTip::Set(int item, const std::wstring& text) {
    if (item < 0) {
        return;
    }
    // Grows with empty strings, which count as no hint: Set(3, text) with no hints leaves items 0
    // to 2 without one.
    if (hints_.size() <= static_cast<std::size_t>(item)) {
        hints_.resize(static_cast<std::size_t>(item) + 1);
    }
    hints_[static_cast<std::size_t>(item)] = text;
}

void ListToolTip::Hide() {
    if (tip_ != nullptr) {
        SendMessageW(tip_, TTM_POP, 0, 0);
    }
    // Forgetting the row makes the next Follow treat even the same row as new.
    item_ = -1;
}

void ListToolTip::Follow(POINT at) {
    if (tip_ == nullptr) {
        return;
    }
    const LRESULT hit = SendMessageW(list_, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
    // LB_ITEMFROMPOINT puts the index in the low word and a nonzero high word when the point lies
    // outside the client area.
    const bool inside = HIWORD(hit) == 0;
    const int item = inside ? static_cast<int>(LOWORD(hit)) : -1;
    // Moves within one row change nothing, so the pause before the tip does not restart on every
    // pixel.
    if (item == item_) {
        return;
    }
    // A new item: the old hint goes, and the tool, now over the new item's row, shows the new
    // one after the usual pause.
    SendMessageW(tip_, TTM_POP, 0, 0);
    item_ = item;
    TTTOOLINFOW tool = Tool(list_);
    const bool has_hint = item >= 0 && static_cast<std::size_t>(item) < hints_.size() &&
                          !hints_[static_cast<std::size_t>(item)].empty();
    if (has_hint) {
        SendMessageW(list_, LB_GETITEMRECT, static_cast<WPARAM>(item),
                     reinterpret_cast<LPARAM>(&tool.rect));
    }
    // Without a hint the rectangle stays empty and the text below is empty, so no tip appears over
    // that row.
    SendMessageW(tip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    tool.lpszText =
        const_cast<wchar_t*>(has_hint ? hints_[static_cast<std::size_t>(item)].c_str() : L"");
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK ListToolTip::ListProcedure(HWND w, UINT message, WPARAM wp, LPARAM lp, UINT_PTR,
                                            DWORD_PTR self) {
    auto* tip = reinterpret_cast<ListToolTip*>(self);
    switch (message) {
    case WM_MOUSEMOVE:
        // GET_X_LPARAM and GET_Y_LPARAM keep coordinates signed, unlike LOWORD and HIWORD.
        tip->Follow({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
        break;
    case WM_MOUSEWHEEL:
    case WM_VSCROLL: {
        // The rows move under a pointer that stays.
        const LRESULT result = DefSubclassProc(w, message, wp, lp);
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(w, &at);
        tip->Follow(at);
        return result;
    }
    case WM_WINDOWPOSCHANGED:
        if ((reinterpret_cast<const WINDOWPOS*>(lp)->flags & SWP_HIDEWINDOW) != 0) {
            tip->Hide(); // the list closed
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(w, message, wp, lp);
}

} // namespace ui::win32
