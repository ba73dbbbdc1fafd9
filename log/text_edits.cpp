/*
 * Steps through a line by character and by word. A valid surrogate pair counts as one character,
 * and words are runs of one kind (space, word or mark), found by comparing KindAt on neighbouring
 * characters. The word functions are built on PreviousCharacter and NextCharacter, so they move by
 * whole characters as those do.
 */
#include "log/text_edits.h"

#include "log/text_layout.h"

namespace console_log {

namespace {

enum class Kind { Space, Word, Mark };

// Any unit at or above 0x80 counts as a word character, so non-ASCII letters, ideographs and emoji
// join words; only the ideographic space U+3000, tested first, is a space.
Kind KindOf(char32_t c) {
    if (c == U' ' || c == U'\t' || c == 0x3000) {
        return Kind::Space;
    }
    if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
        c == U'_' || c >= 0x80) {
        return Kind::Word;
    }
    return Kind::Mark;
}

// The unit count is thrown away; CharacterAt only needs somewhere to write it.
Kind KindAt(std::u16string_view text, std::size_t column) {
    std::size_t units = 1;
    return KindOf(CharacterAt(text, column, &units));
}

} // namespace

std::size_t PreviousCharacter(std::u16string_view text, std::size_t column) {
    if (column == 0) {
        return 0;
    }
    const char16_t c = text[column - 1];
    // A low surrogate steps back two only when a high surrogate comes before it; a lone low
    // surrogate is one character.
    if (c >= 0xDC00 && c <= 0xDFFF && column >= 2 && text[column - 2] >= 0xD800 &&
        text[column - 2] <= 0xDBFF) {
        return column - 2;
    }
    return column - 1;
}

std::size_t NextCharacter(std::u16string_view text, std::size_t column) {
    if (column >= text.size()) {
        return text.size();
    }
    std::size_t units = 1;
    CharacterAt(text, column, &units);
    return column + units;
}

std::size_t PreviousWordStart(std::u16string_view text, std::size_t column) {
    // Spaces to the left are skipped first, then the run of whatever kind comes before them. With
    // "ab  cd", column 6 gives 4 and column 4 gives 0.
    while (column > 0 && KindAt(text, PreviousCharacter(text, column)) == Kind::Space) {
        column = PreviousCharacter(text, column);
    }
    if (column == 0) {
        return 0;
    }
    const Kind kind = KindAt(text, PreviousCharacter(text, column));
    while (column > 0 && KindAt(text, PreviousCharacter(text, column)) == kind) {
        column = PreviousCharacter(text, column);
    }
    return column;
}

std::size_t NextWordStart(std::u16string_view text, std::size_t column) {
    if (column < text.size()) {
        // Starting on a space skips only the spaces; starting on a word or mark skips the rest of
        // that run, then the spaces after it.
        const Kind kind = KindAt(text, column);
        if (kind != Kind::Space) {
            while (column < text.size() && KindAt(text, column) == kind) {
                column = NextCharacter(text, column);
            }
        }
    }
    while (column < text.size() && KindAt(text, column) == Kind::Space) {
        column = NextCharacter(text, column);
    }
    return column;
}

std::pair<std::size_t, std::size_t> WordAt(std::u16string_view text, std::size_t column) {
    if (text.empty()) {
        return {0, 0};
    }
    // A column at or past the end picks the last character, so a double click after the text
    // selects its last word.
    if (column >= text.size()) {
        column = PreviousCharacter(text, text.size());
    }
    const Kind kind = KindAt(text, column);
    std::size_t begin = column;
    while (begin > 0 && KindAt(text, PreviousCharacter(text, begin)) == kind) {
        begin = PreviousCharacter(text, begin);
    }
    std::size_t end = column;
    while (end < text.size() && KindAt(text, end) == kind) {
        end = NextCharacter(text, end);
    }
    return {begin, end};
}

} // namespace console_log
