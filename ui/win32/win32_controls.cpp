/*
 * Wraps Win32 buttons, combo boxes, single-line edits, window timers and message boxes behind the
 * console's control interfaces. Each wrapper holds only a window handle and works through window
 * text and messages. Strings cross as UTF-8: they are widened on the way in and narrowed on the
 * way out. A combo box makes its list tool tip only when the first item hint is set, and clear
 * empties the hints too.
 */
#include "ui/win32/win32_controls.h"

#include "ui/win32/win32_text.h"

#include <algorithm>

namespace ui::win32 {

namespace {

std::wstring WideText(HWND w) {
    // The extra slot is for the terminating null GetWindowTextW writes; resizing to the count it
    // returns drops that null and any room the copy left unused.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::size_t Length(HWND w) {
    return static_cast<std::size_t>(GetWindowTextLengthW(w));
}

// Selects nothing and puts the caret after the last character.
void SelectEnd(HWND w) {
    const auto end = static_cast<WPARAM>(Length(w));
    SendMessageW(w, EM_SETSEL, end, static_cast<LPARAM>(end));
}

// Writes text at the caret, which is at the end, and scrolls to it.
void ReplaceSelection(HWND w, const std::wstring& text) {
    SendMessageW(w, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(w, EM_SCROLLCARET, 0, 0);
}

} // namespace

std::string WindowText(HWND w) {
    return Utf8(WideText(w));
}

void Win32PushButton::setCaption(const std::string& caption) {
    SetWindowTextW(w_, Wide(caption).c_str());
}

bool Win32CheckBox::checked() const {
    return SendMessageW(w_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void Win32CheckBox::setChecked(bool checked) {
    SendMessageW(w_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32RadioButton::checked() const {
    return SendMessageW(w_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32ComboBox::clear() {
    SendMessageW(w_, CB_RESETCONTENT, 0, 0);
    SetWindowTextW(w_, L"");
    // Hints exist only once setItemToolTip has run, so a box that never had one skips this.
    if (hints_) {
        hints_->Clear();
    }
}

void Win32ComboBox::addItem(const std::string& text) {
    const std::wstring item = Wide(text);
    SendMessageW(w_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void Win32ComboBox::setItemToolTip(int index, const std::string& text) {
    if (!hints_) {
        hints_ = std::make_unique<ListToolTip>(w_);
    }
    hints_->Set(index, Wide(text));
}

int Win32ComboBox::count() const {
    return static_cast<int>(SendMessageW(w_, CB_GETCOUNT, 0, 0));
}

std::string Win32ComboBox::itemText(int index) const {
    if (index < 0 || index >= count()) {
        return "";
    }
    const auto i = static_cast<WPARAM>(index);
    const LRESULT length = SendMessageW(w_, CB_GETLBTEXTLEN, i, 0);
    // A failing CB_GETLBTEXTLEN (CB_ERR, negative) is clamped to zero, leaving room for the null
    // alone, so the result is then an empty string.
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    const LRESULT copied = SendMessageW(w_, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    return Utf8(text);
}

int Win32ComboBox::selectedIndex() const {
    const LRESULT index = SendMessageW(w_, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : static_cast<int>(index);
}

void Win32ComboBox::setSelectedIndex(int index) {
    // CB_SETCURSEL past the end would clear the selection: the last item is meant.
    const int last = count() - 1;
    // With 3 items, index 7 picks 2 and -4 picks -1; on an empty list last is -1, so even index 0
    // becomes -1 and the edit field is emptied.
    const int chosen = index < 0 ? -1 : std::min(index, last);
    SendMessageW(w_, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    if (chosen < 0) {
        SetWindowTextW(w_, L"");
    }
}

void Win32LineEdit::setText(const std::string& text) {
    SetWindowTextW(w_, Wide(text).c_str());
}

void Win32LineEdit::append(const std::string& text) {
    // The text always lands after the last character, replacing nothing, whatever the user had
    // selected.
    SelectEnd(w_);
    ReplaceSelection(w_, Wide(text));
}

void Win32LineEdit::caretToEnd() {
    SelectEnd(w_);
    SendMessageW(w_, EM_SCROLLCARET, 0, 0);
}

void Win32Timer::setPeriod(int milliseconds) {
    // Zero or a negative period stops the timer and records 0, so a later positive period starts
    // it again.
    if (milliseconds <= 0) {
        KillTimer(owner_, id_);
        period_ = 0;
    } else if (milliseconds != period_) {
        // The same id replaces a running timer; the period it already has keeps its interval.
        SetTimer(owner_, id_, static_cast<UINT>(milliseconds), nullptr);
        period_ = milliseconds;
    }
}

void Win32MessageBox::show(const std::string& text, const std::string& title) {
    // No owner, yet modal to every window of the program.
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_TASKMODAL);
}

} // namespace ui::win32
