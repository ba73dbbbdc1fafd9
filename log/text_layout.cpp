/*
 * Measures and wraps a line for drawing. Metrics caches each displayed character's advance.
 * RowWalker steps through a row adding up x, with a tab jumping to the next stop. RunsOf,
 * XOfColumn and ColumnAtX are built on that walk. WrapRows walks on its own so that it can track
 * break points and rewind to a row's start.
 */
#include "log/text_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace console_log {

namespace {

constexpr int kTabColumns = 8;

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t';
}

} // namespace

// A tab shows as a space, DEL as U+2421, and other C0 controls as U+2400 plus their code, so 0x0A
// shows as U+240A.
char32_t DisplayCharacter(char32_t c) {
    if (c == U'\t') {
        return U' ';
    }
    if (c == 0x7F) {
        return 0x2421;
    }
    return IsControlCharacter(c) ? 0x2400 + c : c;
}

// Works unit by unit: every control is below 0x80, so no surrogate is changed.
std::u16string DisplayText(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        if (IsControlCharacter(c)) {
            c = static_cast<char16_t>(DisplayCharacter(c));
        }
    }
    return out;
}

Metrics::Metrics(Measure measure, double line_height)
    : measure_(std::move(measure)), line_height_(line_height) {
    // All 128 ASCII codes are measured up front, controls as their pictures, so Advance never asks
    // the toolkit about them; a tab stop is eight space widths.
    for (std::size_t c = 0; c < ascii_.size(); ++c) {
        ascii_[c] = measure_(DisplayCharacter(static_cast<char32_t>(c)));
    }
    tab_stop_ = kTabColumns * ascii_[' '];
}

// A character outside ASCII is measured on first use and kept; other_ is mutable so that Advance
// can stay const.
double Metrics::OtherAdvance(char32_t c) const {
    const auto found = other_.find(c);
    if (found != other_.end()) {
        return found->second;
    }
    const double advance = measure_(DisplayCharacter(c));
    other_.emplace(c, advance);
    return advance;
}

RowWalker::RowWalker(const Metrics& metrics, std::u16string_view row)
    : metrics_(metrics), row_(row) {}

double RowWalker::Width() const {
    std::size_t units = 1;
    const char32_t c = CharacterAt(row_, i_, &units);
    if (c == U'\t') {
        const double stop = metrics_.TabStop();
        // The distance to the next multiple of the stop: with a stop of 64, x 70 gives 2*64-70 =
        // 58, and x 64 gives a full 64. A stop of zero or less gives a zero width.
        return stop <= 0 ? 0 : (std::floor(x_ / stop) + 1) * stop - x_;
    }
    return metrics_.Advance(c);
}

void RowWalker::Next() {
    x_ += Width();
    std::size_t units = 1;
    CharacterAt(row_, i_, &units);
    i_ += units;
}

std::vector<TextRun> RunsOf(std::u16string_view row, const Metrics& metrics) {
    std::vector<TextRun> runs;
    RowWalker walk(metrics, row);
    while (!walk.Done()) {
        // Tabs are stepped over and drawn as gaps; each run of other text keeps the x of its first
        // character and is then walked to its end so that the next run's x is right.
        if (row[walk.Column()] == u'\t') {
            walk.Next();
            continue;
        }
        const std::size_t begin = walk.Column();
        // find returns npos when no tab follows; min turns that into the row's end.
        const std::size_t end = std::min(row.find(u'\t', begin), row.size());
        runs.push_back({walk.X(), begin, DisplayText(row.substr(begin, end - begin))});
        while (walk.Column() < end) {
            walk.Next();
        }
    }
    return runs;
}

std::vector<std::size_t> WrapRows(std::u16string_view text, double width, const Metrics& metrics) {
    std::vector<std::size_t> starts{0};
    std::size_t row_start = 0;
    std::size_t break_at = 0; // where the row may end: after a run of spaces; 0 for none
    double x = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t units = 1;
        const char32_t c = CharacterAt(text, i, &units);
        double advance = 0;
        if (c == U'\t') {
            const double stop = metrics.TabStop();
            advance = stop <= 0 ? 0 : (std::floor(x / stop) + 1) * stop - x;
        } else {
            advance = metrics.Advance(c);
        }
        if (IsSpace(c)) {
            x += advance; // spaces hang past the edge
            i += units;
            // A break point falls after every space, so the row ends after the last run of spaces
            // before a character that overflows.
            break_at = i;
            continue;
        }
        // A character that overflows a row that already holds something starts a new row at the
        // last break point in this row. With no break point, as in a word too wide for a row, the
        // new row starts at that character itself. A row's first character always stays, so the
        // loop always moves on.
        if (x + advance > width && i > row_start) {
            row_start = break_at > row_start ? break_at : i;
            starts.push_back(row_start);
            break_at = 0;
            // What moved to the new row is measured again from its start.
            i = row_start;
            x = 0;
            continue;
        }
        x += advance;
        i += units;
    }
    return starts;
}

double XOfColumn(std::u16string_view row, std::size_t column, const Metrics& metrics) {
    RowWalker walk(metrics, row);
    while (!walk.Done() && walk.Column() < column) {
        walk.Next();
    }
    return walk.X();
}

std::size_t ColumnAtX(std::u16string_view row, double x, const Metrics& metrics) {
    RowWalker walk(metrics, row);
    while (!walk.Done()) {
        const double width = walk.Width();
        // The column whose left half holds x: for a character at x 10 with width 8, any x below 14
        // picks it, and 14 or more picks the next one.
        if (x < walk.X() + width / 2) {
            return walk.Column();
        }
        walk.Next();
    }
    // Past the last character the result is the row's length.
    return walk.Column();
}

} // namespace console_log
