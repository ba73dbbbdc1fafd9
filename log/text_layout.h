#pragma once
// Where a line's text breaks into rows, and where each character of a row stands.
//
// Rows break at spaces, as in an edit box: a row ends after the last space that lets the next
// word fit, spaces at a row's end hang past the edge, and a word wider than the whole row breaks
// at the last character that fits. A tab advances to the next stop; control characters show as
// their picture (U+2400 and on) so that nothing in the text is invisible.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace console_log {

// C0 controls and DEL: never typed, shown as their pictures.
constexpr bool IsControlCharacter(char32_t c) {
    return c < 0x20 || c == 0x7F;
}
// What a character shows as.
char32_t DisplayCharacter(char32_t c);
// The text as it is drawn: control characters as their pictures, a tab as a space.
std::u16string DisplayText(std::u16string_view text);

// Advances of characters in the view's font, cached: the toolkit is asked once per character.
class Metrics {
  public:
    // Advance of a displayed character in pixels (fractions allowed).
    using Measure = std::function<double(char32_t)>;

    Metrics(Measure measure, double line_height);

    double Advance(char32_t c) const { return c < ascii_.size() ? ascii_[c] : OtherAdvance(c); }
    double LineHeight() const { return line_height_; }
    double TabStop() const { return tab_stop_; }

  private:
    double OtherAdvance(char32_t c) const;

    Measure measure_;
    double line_height_;
    double tab_stop_;
    std::array<double, 128> ascii_{};
    mutable std::unordered_map<char32_t, double> other_;
};

// The character at `i` (a surrogate pair read as one) and how many units it takes.
inline char32_t CharacterAt(std::u16string_view text, std::size_t i, std::size_t* units) {
    const char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
        *units = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    *units = 1;
    return c;
}

// Walks a row's characters with their x, for drawing, measuring and hit testing.
class RowWalker {
  public:
    RowWalker(const Metrics& metrics, std::u16string_view row);
    bool Done() const { return i_ >= row_.size(); }
    std::size_t Column() const { return i_; }
    double X() const { return x_; }
    // The advance of the character at Column().
    double Width() const;
    void Next();

  private:
    const Metrics& metrics_;
    std::u16string_view row_;
    std::size_t i_ = 0;
    double x_ = 0;
};

// A piece of a row to draw: its display text at its x, from the row's start. A row breaks into
// runs at its tabs, so that each run can be drawn as one string by any toolkit.
struct TextRun {
    double x = 0;
    std::size_t column = 0; // of its first character in the row
    std::u16string text;
};
std::vector<TextRun> RunsOf(std::u16string_view row, const Metrics& metrics);

// The columns at which rows start, the first always 0, for a row width in pixels.
std::vector<std::size_t> WrapRows(std::u16string_view text, double width, const Metrics& metrics);

// The x of a column within a row (the row's text from its start).
double XOfColumn(std::u16string_view row, std::size_t column, const Metrics& metrics);
// The column nearest to x within a row; never after the row's last column.
std::size_t ColumnAtX(std::u16string_view row, double x, const Metrics& metrics);

} // namespace console_log
