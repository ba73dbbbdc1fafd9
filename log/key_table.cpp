/*
 * Maps a toolkit's key code to a box key through a table of the front's codes and fixed upper-case
 * letter codes.
 */
#include "log/key_table.h"

#include <utility>

namespace console_log {

std::optional<Key> KeyOf(int code, const KeyCodes& codes) {
    const std::pair<int, Key> table[] = {
        {codes.left, Key::Left},
        {codes.right, Key::Right},
        {codes.up, Key::Up},
        {codes.down, Key::Down},
        {codes.home, Key::Home},
        {codes.end, Key::End},
        {codes.page_up, Key::PageUp},
        {codes.page_down, Key::PageDown},
        {codes.backspace, Key::Backspace},
        {codes.delete_key, Key::Delete},
        {codes.enter, Key::Enter},
        {codes.keypad_enter, Key::Enter},
        {codes.insert, Key::Insert},
        {'A', Key::A},
        {'C', Key::C},
        {'V', Key::V},
        {'X', Key::X},
    };
    // The first match wins, so a code that equals two entries takes the earlier; enter and
    // keypad_enter both give Enter.
    for (const auto& [taken, key] : table) {
        if (taken == code) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace console_log
