#pragma once
// Hints for the items of a combo box's list: while the list is open, the tooltip of the item
// under the pointer shows beside it.

#include "ui/win32/windows_api.h"

#include <string>
#include <vector>

namespace ui::win32 {

class ListToolTip {
  public:
    explicit ListToolTip(HWND combo);
    ~ListToolTip();
    ListToolTip(const ListToolTip&) = delete;
    ListToolTip& operator=(const ListToolTip&) = delete;

    // Items keep their hints by index; an item without one shows none.
    void Clear();
    void Set(int item, const std::wstring& text);

  private:
    static LRESULT CALLBACK ListProcedure(HWND w, UINT message, WPARAM wp, LPARAM lp, UINT_PTR id,
                                          DWORD_PTR self);
    // Puts the tool over the item under the pointer, with that item's hint.
    void Follow(POINT at);
    void Hide();

    HWND list_ = nullptr;
    HWND tip_ = nullptr;
    int item_ = -1; // the item the tool is over
    std::vector<std::wstring> hints_;
};

} // namespace ui::win32
