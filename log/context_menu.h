#pragma once
// The log box's context menu, without a toolkit: its items, which of them can be chosen, and
// what choosing one does. A view shows the items its own way and hands back the one chosen.
//
// Every command acts on the selection as it was when the menu opened: lines that arrive while it
// is open put the caret at the end of the text, and Cut, Copy, Paste and Delete still take what
// the user had selected.

#include "log/log_box.h"

#include <memory>
#include <string_view>
#include <vector>

namespace console_log {

class ContextMenu {
  public:
    enum class Command { Cut, Copy, Paste, Delete, SelectAll };
    struct Item {
        Command command;
        std::u16string_view caption;  // an & before its access key
        std::u16string_view shortcut; // shown after the caption; may be empty
        bool enabled;
        bool separator_before;
    };

    // The menu opening on the box as it is now; `can_paste` when the clipboard holds text.
    ContextMenu(LogBox& box, bool can_paste);

    const std::vector<Item>& Items() const { return items_; }
    void Choose(Command command);

  private:
    LogBox& box_;
    std::shared_ptr<const LogBox::Selection> selection_; // as it was when the menu opened
    std::vector<Item> items_;
};

} // namespace console_log
