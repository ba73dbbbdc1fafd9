#pragma once
// Steps through a line's text by character and by word, as the caret moves in an edit box.
// A surrogate pair is one character; words are runs of letters and digits, or of other marks,
// with spaces between.

#include <cstddef>
#include <string_view>
#include <utility>

namespace console_log {

std::size_t PreviousCharacter(std::u16string_view text, std::size_t column);
std::size_t NextCharacter(std::u16string_view text, std::size_t column);
// Ctrl+Left: the start of the word before the column (spaces skipped).
std::size_t PreviousWordStart(std::u16string_view text, std::size_t column);
// Ctrl+Right: the start of the next word after the column (the rest of this word and the spaces
// after it skipped).
std::size_t NextWordStart(std::u16string_view text, std::size_t column);
// The word (or run of spaces) at the column, as a double click selects it.
std::pair<std::size_t, std::size_t> WordAt(std::u16string_view text, std::size_t column);

} // namespace console_log
