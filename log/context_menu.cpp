/*
 * Builds the menu's items from the box's state when it opens, then runs the chosen command against
 * the selection captured then.
 */
#include "log/context_menu.h"

namespace console_log {

ContextMenu::ContextMenu(LogBox& box, bool can_paste)
    : box_(box), selection_(box.FollowSelection()) {
    const bool selected = box.HasSelection();
    items_ = {
        {Command::Cut, u"Cu&t", u"Ctrl+X", selected, false},
        {Command::Copy, u"&Copy", u"Ctrl+C", selected, false},
        {Command::Paste, u"&Paste", u"Ctrl+V", can_paste, false},
        {Command::Delete, u"&Delete", u"", selected, false},
        {Command::SelectAll, u"Select &All", u"Ctrl+A", box.Content().Length() > 0, true},
    };
}

void ContextMenu::Choose(Command command) {
    switch (command) {
    case Command::Cut:
        // Cut, Paste and Delete act on the box's current selection, so the captured one is
        // restored first.
        box_.Select(*selection_);
        box_.Cut();
        break;
    case Command::Copy:
        box_.Copy(*selection_);
        break;
    case Command::Paste:
        box_.Select(*selection_);
        box_.Paste();
        break;
    case Command::Delete:
        box_.Select(*selection_);
        box_.DeleteSelection();
        break;
    case Command::SelectAll:
        box_.SelectAll();
        break;
    }
}

} // namespace console_log
