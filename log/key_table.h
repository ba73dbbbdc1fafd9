#pragma once
// The keys the log box takes, whatever the toolkit. A front names its codes for them once; which
// codes the box takes, and as which key, is decided here. Letters come as their upper-case ASCII
// code in both toolkits (Qt::Key_A and the virtual key 'A' are 0x41).

#include <optional>

namespace console_log {

enum class Key {
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Backspace,
    Delete,
    Enter,
    Insert,
    A,
    C,
    V,
    X
};

struct Modifiers {
    bool shift = false;
    bool control = false;
};

// A toolkit's codes for the keys that are not letters.
struct KeyCodes {
    int left;
    int right;
    int up;
    int down;
    int home;
    int end;
    int page_up;
    int page_down;
    int backspace;
    int delete_key;
    int enter;
    int keypad_enter;
    int insert;
};

// The key a toolkit's code stands for, or nothing for a key the box does not take.
std::optional<Key> KeyOf(int code, const KeyCodes& codes);

} // namespace console_log
