/*
 * Keeps an editable, wrapping, scrolling view of a text held in text_, with caret, anchor, drag,
 * input-method composition and top row, drawn through a ViewHost. Every edit goes through text_,
 * and the LineChange it returns is passed to Apply, which carries each position along and drops
 * cached wraps from the changed line on. Wraps are cached per line under its number plus
 * lines_cut_, so cutting lines from the front never shifts keys. Changes call Changed, and the
 * scheduled ShowChanges compares the visible rows with those painted last, sending the host only
 * differing bands, or a scroll plus bands.
 */
#include "log/log_box.h"

#include "frame/utf8.h"
#include "log/text_edits.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace console_log {

namespace {

// Lines kept wrapped around the top of the view; the others are wrapped again when needed.
constexpr std::size_t kWrappedAround = 64;

// The position after `text` inserted at `at`.
Position After(Position at, std::u16string_view text) {
    // At {2,5}, "ab\ncd" has one break and gives {3, 5-2-1} = {3,2}; "xy" gives {2,7}.
    const std::size_t breaks =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'));
    if (breaks == 0) {
        return {at.line, at.column + text.size()};
    }
    return {at.line + breaks, text.size() - text.rfind(u'\n') - 1};
}

// Whether two rows look the same wherever they stand.
bool SameDrawing(const Row& a, const Row& b) {
    // Row position is left out, so a row that only moved by a scroll still counts as unchanged.
    return a.text == b.text && a.selection_left == b.selection_left &&
           a.selection_right == b.selection_right && a.caret == b.caret &&
           a.composing_begin == b.composing_begin && a.composing_end == b.composing_end;
}

} // namespace

LogBox::LogBox(ViewHost& host, Metrics metrics, std::size_t budget)
    : host_(host), text_(budget), metrics_(std::move(metrics)) {}

// ---- controls::EditBox -------------------------------------------------------------------------

void LogBox::setText(const std::string& text) {
    SetText(frame::Utf16FromUtf8(text));
}

void LogBox::SetText(std::u16string_view text) {
    // Clearing first means Replace inserts at the text's start; the view then starts over at the
    // top and is painted whole.
    Apply(text_.Clear());
    if (!text.empty()) {
        Apply(text_.Replace({}, {}, text));
    }
    caret_ = anchor_ = {};
    caret_at_row_end_ = false;
    goal_x_.reset();
    EndDrag();
    top_ = {};
    repaint_all_ = true;
    Changed(true);
}

void LogBox::append(const std::string& text) {
    // Appending may cut lines from the front; Apply moves every position by that, and
    // Changed(false) lets the pacer delay the paint.
    Apply(text_.AppendUtf8(text));
    caretToEnd();
}

void LogBox::caretToEnd() {
    caret_ = anchor_ = text_.End();
    caret_at_row_end_ = false;
    goal_x_.reset();
    EnsureVisible(caret_);
    Changed(false);
}

// ---- geometry ----------------------------------------------------------------------------------

void LogBox::Resize(double width, double height) {
    // Wrapped rows depend only on width, so a height change keeps the cache.
    if (width == width_ && height == height_) {
        return;
    }
    if (width != width_) {
        wrapped_.clear();
    }
    width_ = width;
    height_ = height;
    Relayout();
}

void LogBox::SetMetrics(Metrics metrics) {
    metrics_ = std::move(metrics);
    wrapped_.clear();
    Relayout();
}

void LogBox::SetMargin(double margin) {
    margin_ = margin;
    wrapped_.clear();
    Relayout();
}

void LogBox::RepaintAll() {
    repaint_all_ = true;
    Changed(true);
}

void LogBox::Relayout() {
    ClampTop();
    repaint_all_ = true;
    Changed(true);
}

double LogBox::TextWidth() const {
    // At least 1, so wrapping always has a positive width.
    return std::max(1.0, width_ - 2 * margin_);
}

std::size_t LogBox::RowsInView() const {
    // Height 50, margin 4, line height 20: floor(42/20) = 2 rows; a box shorter than a line still
    // has one.
    const double rows = std::floor((height_ - 2 * margin_) / metrics_.LineHeight());
    return rows >= 1 ? static_cast<std::size_t>(rows) : 1;
}

// ---- rows --------------------------------------------------------------------------------------

const LogBox::Wrapped& LogBox::WrapOf(std::size_t line) const {
    // The key counts lines from before any cut, so a line keeps its key while leading lines are
    // dropped.
    const std::uint64_t key = line + lines_cut_;
    if (const auto found = wrapped_.find(key); found != wrapped_.end()) {
        return found->second;
    }
    Wrapped wrapped;
    text_.AppendLineText(line, wrapped.text);
    wrapped.starts = WrapRows(wrapped.text, TextWidth(), metrics_);
    // The cache is filled lazily, even from const callers.
    return wrapped_.emplace(key, std::move(wrapped)).first->second;
}

std::pair<std::size_t, std::size_t> LogBox::RowSpan(std::size_t line, std::size_t row) const {
    const Wrapped& wrapped = WrapOf(line);
    // A row ends where the next one starts, the last one at the line's end.
    const std::size_t end =
        row + 1 < wrapped.starts.size() ? wrapped.starts[row + 1] : wrapped.text.size();
    return {wrapped.starts[row], end};
}

std::size_t LogBox::RowOf(Position p, bool at_row_end) const {
    const auto& starts = WrapOf(p.line).starts;
    // The last row whose start is not past the column: starts {0,10,20} and column 10 give row 1,
    // or row 0 when the caret sits at a row's end.
    auto row = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), p.column) -
                                        starts.begin()) -
               1;
    if (at_row_end && row > 0 && starts[row] == p.column) {
        --row;
    }
    return row;
}

std::optional<LogBox::ScrollPosition> LogBox::NextRow(ScrollPosition p) const {
    if (p.row + 1 < RowsOf(p.line)) {
        return ScrollPosition{p.line, p.row + 1};
    }
    if (p.line + 1 < text_.LineCount()) {
        return ScrollPosition{p.line + 1, 0};
    }
    return std::nullopt;
}

std::optional<LogBox::ScrollPosition> LogBox::PreviousRow(ScrollPosition p) const {
    if (p.row > 0) {
        return ScrollPosition{p.line, p.row - 1};
    }
    if (p.line > 0) {
        return ScrollPosition{p.line - 1, RowsOf(p.line - 1) - 1};
    }
    return std::nullopt;
}

// Stops at the text's first or last row, returning the last row reached.
LogBox::ScrollPosition LogBox::Step(ScrollPosition p, long rows) const {
    for (; rows > 0; --rows) {
        const auto next = NextRow(p);
        if (!next) {
            break;
        }
        p = *next;
    }
    for (; rows < 0; ++rows) {
        const auto previous = PreviousRow(p);
        if (!previous) {
            break;
        }
        p = *previous;
    }
    return p;
}

// Walks at most `limit` rows towards `to`; the sign tells the direction, and nullopt means farther
// than that.
std::optional<long> LogBox::RowsBetween(ScrollPosition from, ScrollPosition to, long limit) const {
    if (from == to) {
        return 0;
    }
    ScrollPosition p = from;
    const bool down = from < to;
    for (long k = 1; k <= limit; ++k) {
        const auto next = down ? NextRow(p) : PreviousRow(p);
        if (!next) {
            return std::nullopt;
        }
        p = *next;
        if (p == to) {
            return down ? k : -k;
        }
    }
    return std::nullopt;
}

// The top that puts the last row at the bottom of the view: with 3 rows in view, two rows back
// from the last; shorter texts stop at the first row.
LogBox::ScrollPosition LogBox::LastTop() const {
    const std::size_t last = text_.LineCount() - 1;
    return Step({last, RowsOf(last) - 1}, -static_cast<long>(RowsInView() - 1));
}

void LogBox::ClampTop() {
    // After lines were removed, a top past the text goes to the last page.
    if (top_.line >= text_.LineCount()) {
        top_ = LastTop();
        return;
    }
    top_.row = std::min(top_.row, RowsOf(top_.line) - 1);
    top_ = std::min(top_, LastTop());
}

// Scrolls as little as possible: a row above the view becomes the top, a row below it becomes the
// bottom row.
void LogBox::EnsureVisible(Position p, bool at_row_end) {
    const ScrollPosition row{p.line, RowOf(p, at_row_end)};
    const long last = static_cast<long>(RowsInView()) - 1;
    if (row < top_) {
        top_ = row;
    } else if (Step(top_, last) < row) {
        top_ = Step(row, -last);
    }
    ClampTop();
}

std::vector<Row> LogBox::VisibleRows() const {
    std::vector<Row> rows;
    const Position selection_begin = std::min(anchor_, caret_);
    const Position selection_end = std::max(anchor_, caret_);
    const bool selecting = selection_begin != selection_end;
    const ScrollPosition caret_row{caret_.line, RowOf(caret_, caret_at_row_end_)};
    // A selection running through a line's end is drawn a space wider, so a selected line break
    // shows, even on an empty line.
    const double line_end_mark = metrics_.Advance(U' ');

    std::optional<ScrollPosition> at = top_;
    for (double y = margin_; at && y < height_; y += metrics_.LineHeight(), at = NextRow(*at)) {
        const Wrapped& wrapped = WrapOf(at->line);
        const auto [begin, end] = RowSpan(at->line, at->row);
        const std::u16string_view raw =
            std::u16string_view(wrapped.text).substr(begin, end - begin);
        Row row;
        row.line = at->line;
        row.begin = begin;
        row.end = end;
        row.y = y;
        row.text = raw;

        if (selecting && selection_begin.line <= at->line && selection_end.line >= at->line) {
            // Columns of the selection inside this row: whole where the selection covers the line
            // beyond the row.
            const std::size_t low =
                selection_begin.line < at->line ? begin : std::max(begin, selection_begin.column);
            const std::size_t high =
                selection_end.line > at->line ? end : std::min(end, selection_end.column);
            // Only the row that ends the line, with the selection going on to later lines, takes
            // the line-end mark.
            const bool through_end = selection_end.line > at->line && end == wrapped.text.size();
            if (low < high || (low <= high && through_end)) {
                row.selection_left = margin_ + XOfColumn(raw, low - begin, metrics_);
                row.selection_right = margin_ + XOfColumn(raw, high - begin, metrics_) +
                                      (through_end ? line_end_mark : 0);
            }
        }

        // The composition is not part of the text: it is drawn at the caret and the caret after
        // it.
        if (*at == caret_row) {
            std::size_t column = caret_.column - begin;
            if (!composition_.empty()) {
                row.text.insert(column, composition_);
                row.composing_begin = column;
                row.composing_end = column + composition_.size();
                column += composition_.size();
            }
            if (caret_shown_) {
                row.caret = margin_ + XOfColumn(row.text, column, metrics_);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- painting ----------------------------------------------------------------------------------

void LogBox::Changed(bool urgent) {
    // The pacer returns a delay only when a paint has to be scheduled; a host that cannot schedule
    // one is reported back so the pacer can try again.
    const auto delay = pacer_.Changed(host_.Now(), urgent);
    if (delay && !host_.ScheduleShowChanges(*delay)) {
        pacer_.Missed();
    }
}

// Keeps only the lines around the view wrapped.
void LogBox::ForgetDistantRows() {
    const std::uint64_t top = top_.line + lines_cut_;
    wrapped_.erase(wrapped_.begin(),
                   wrapped_.lower_bound(top > kWrappedAround ? top - kWrappedAround : 0));
    wrapped_.erase(wrapped_.upper_bound(top + RowsInView() + kWrappedAround), wrapped_.end());
}

void LogBox::ShowChanges() {
    pacer_.Painted(host_.Now());
    ForgetDistantRows();

    std::vector<Row> rows = VisibleRows();
    Damage damage;
    const double height = metrics_.LineHeight();
    std::optional<long> moved;
    // A painted top below lines_cut_ was cut away, so nothing painted can be reused.
    if (!repaint_all_ && painted_top_line_ >= lines_cut_) {
        const ScrollPosition painted_top{static_cast<std::size_t>(painted_top_line_ - lines_cut_),
                                         painted_top_row_};
        if (painted_top.line < text_.LineCount() && painted_top.row < RowsOf(painted_top.line)) {
            // Scrolls farther than one view, or a top no longer found, leave moved empty and the
            // whole box is repainted.
            moved = RowsBetween(painted_top, top_, static_cast<long>(RowsInView()));
        }
    }
    if (!moved) {
        damage.everything = true;
    } else {
        const long full_rows = static_cast<long>(RowsInView());
        // The host shifts what it painted by moved rows, but only within the full rows; the
        // partial row at the bottom is redrawn.
        damage.scroll_rows = static_cast<int>(*moved);
        damage.row_height = height;
        damage.scroll_top = margin_;
        damage.scroll_bottom = margin_ + static_cast<double>(full_rows) * height;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // With moved = 2, row 0 now is the row painted at index 2 last time.
            const long was = static_cast<long>(i) + *moved;
            // When scrolling, rows in or from the partial bottom row are not reused, since the
            // shifted band does not cover them.
            const bool kept = was >= 0 && was < static_cast<long>(painted_.size()) &&
                              (*moved == 0 || static_cast<long>(i) < full_rows) &&
                              (*moved == 0 || was < full_rows) &&
                              SameDrawing(rows[i], painted_[static_cast<std::size_t>(was)]);
            if (kept) {
                continue;
            }
            const double top_y = rows[i].y;
            // Touching rows join one band.
            if (!damage.bands.empty() && damage.bands.back().second >= top_y) {
                damage.bands.back().second = top_y + height;
            } else {
                damage.bands.emplace_back(top_y, top_y + height);
            }
        }
        // Below the last row, where rows may have been before.
        const double bottom = rows.empty() ? margin_ : rows.back().y + height;
        // Rows may have stood below the text last time if it scrolled or the row count changed, so
        // that area is cleared.
        if (bottom < height_ && (*moved != 0 || rows.size() != painted_.size())) {
            damage.bands.emplace_back(bottom, height_);
        }
    }
    painted_ = std::move(rows);
    // Stored in uncut numbering, so the next paint can tell whether this line was cut meanwhile.
    painted_top_line_ = top_.line + lines_cut_;
    painted_top_row_ = top_.row;
    repaint_all_ = false;
    host_.Repaint(damage);
    host_.CaretMoved();
}

ScrollBarState LogBox::ScrollBar() const {
    // The scroll bar counts lines: up to the last top's line, at the top's line, a page of rows in
    // view.
    return {LastTop().line, top_.line, RowsInView()};
}

void LogBox::ScrollToLine(std::size_t line) {
    const ScrollPosition last = LastTop();
    // Lines at or past the last page's top line go to that top itself, keeping the last row at the
    // bottom.
    top_ = line >= last.line ? last : ScrollPosition{line, 0};
    Changed(true);
}

void LogBox::ScrollRows(long rows) {
    top_ = Step(top_, rows);
    ClampTop();
    Changed(true);
}

void LogBox::Wheel(int delta, long rows_per_notch) {
    // Partial notches add up: half a notch at 3 rows per notch scrolls one row and keeps half a
    // row for the next event; a positive delta scrolls up.
    wheel_remainder_ += delta * rows_per_notch;
    const long rows = wheel_remainder_ / kWheelNotch;
    wheel_remainder_ -= rows * kWheelNotch;
    if (rows != 0) {
        ScrollRows(-rows);
    }
}

// ---- changes to the text -----------------------------------------------------------------------

void LogBox::Apply(const LineChange& change) {
    // Lines inside the replaced range collapse to its first line; lines after it move by inserted
    // minus removed.
    const std::size_t after_old = change.first + change.removed;
    const auto shift = [&](std::size_t line) {
        return line >= after_old ? line - change.removed + change.inserted : change.first;
    };
    // An edit after a position, or an insertion at it, leaves it be; text replaced around it
    // takes it to where the replacement starts; an edit before it moves it along.
    const auto adjust = [&](Position& p) {
        if (p > change.from) {
            if (p < change.to) {
                p = change.from;
            } else if (p.line == change.to.line) {
                // A position after the change on its last line keeps its distance from the
                // change's end: replacing {1,2}-{1,5} by "ab" takes {1,8} to {1,7}.
                p = {change.end.line, change.end.column + (p.column - change.to.column)};
            } else {
                p.line = shift(p.line);
            }
        }
        if (change.cut > 0) {
            // Positions in lines cut from the front go to the text's start.
            p = p.line < change.cut ? Position{} : Position{p.line - change.cut, p.column};
        }
    };
    // A selection's ends also stay inside the text, which the change may have shortened.
    const auto follow = [&](Position& p) {
        adjust(p);
        p = text_.Clamp(p);
    };
    follow(caret_);
    follow(anchor_);
    // Drag ends are moved along but not clamped.
    if (drag_) {
        adjust(drag_->begin);
        adjust(drag_->end);
    }
    // A selection is followed only while someone holds it; expired ones are dropped first so lock
    // never returns null here.
    std::erase_if(followed_, [](const auto& followed) { return followed.expired(); });
    for (const auto& followed : followed_) {
        const std::shared_ptr<Selection> selection = followed.lock();
        follow(selection->anchor);
        follow(selection->caret);
    }
    // A top inside the replaced lines goes to the first of them, row 0; one after them moves
    // along.
    if (top_.line >= change.first) {
        top_ = top_.line >= after_old ? ScrollPosition{shift(top_.line), top_.row}
                                      : ScrollPosition{change.first, 0};
    }
    // The painted top's line moved, so comparing rows with the last paint would mismatch.
    if (painted_top_line_ >= change.first + lines_cut_) {
        repaint_all_ = true; // the lines drawn at the top moved
    }
    // Wraps from the first changed line on are dropped, since the line texts or their numbers
    // changed.
    wrapped_.erase(wrapped_.lower_bound(change.first + lines_cut_), wrapped_.end());
    if (change.cut > 0) {
        // Cut lines are counted in lines_cut_, so the keys of the lines left stay as they were
        // while their wraps of the cut lines go.
        top_ = top_.line < change.cut ? ScrollPosition{}
                                      : ScrollPosition{top_.line - change.cut, top_.row};
        lines_cut_ += change.cut;
        wrapped_.erase(wrapped_.begin(), wrapped_.lower_bound(lines_cut_));
    }
    ClampTop();
    // However many lines come between two paints, only those near the view stay wrapped.
    if (wrapped_.size() > 4 * kWrappedAround) {
        ForgetDistantRows();
    }
}

void LogBox::Replace(Position from, Position to, std::u16string_view text) {
    // An empty insertion at a point changes nothing, not even the caret.
    if (from == to && text.empty()) {
        return;
    }
    const LineChange change = text_.Replace(from, to, text);
    // The caret's place after the edit is worked out in the text before any cut, then moved back
    // by the lines cut; min handles an anchor after the caret.
    Position after = After(std::min(from, to), text);
    after = after.line < change.cut ? Position{} : Position{after.line - change.cut, after.column};
    Apply(change);
    caret_ = anchor_ = text_.Clamp(after);
    caret_at_row_end_ = false;
    goal_x_.reset();
    EnsureVisible(caret_);
    Changed(true);
}

void LogBox::InsertText(std::u16string_view text) {
    Replace(anchor_, caret_, text);
}

void LogBox::ReplaceSelection(std::u16string_view text) {
    // Dropping the composition first keeps it from being drawn at the new caret.
    composition_.clear();
    InsertText(text);
}

void LogBox::Type(std::u16string_view text) {
    std::u16string typed;
    // Control characters are dropped; text of nothing else changes nothing.
    std::copy_if(text.begin(), text.end(), std::back_inserter(typed),
                 [](char16_t c) { return !IsControlCharacter(c); });
    if (!typed.empty()) {
        InsertText(typed);
    }
}

std::pair<std::size_t, std::size_t> LogBox::SelectionOffsets() const {
    const std::size_t caret = text_.Offset(caret_);
    const std::size_t anchor = text_.Offset(anchor_);
    return {std::min(caret, anchor), std::max(caret, anchor)};
}

void LogBox::DeleteSelection() {
    if (HasSelection()) {
        Replace(anchor_, caret_, u"");
    }
}

// ---- caret movement ----------------------------------------------------------------------------

Position LogBox::CharacterLeft(Position p) const {
    // At column 0 the caret goes to the end of the line before; at the text's start it stays.
    if (p.column > 0) {
        return {p.line, PreviousCharacter(WrapOf(p.line).text, p.column)};
    }
    return p.line > 0 ? Position{p.line - 1, text_.LineLength(p.line - 1)} : p;
}

Position LogBox::CharacterRight(Position p) const {
    const std::u16string& text = WrapOf(p.line).text;
    if (p.column < text.size()) {
        return {p.line, NextCharacter(text, p.column)};
    }
    return p.line + 1 < text_.LineCount() ? Position{p.line + 1, 0} : p;
}

Position LogBox::WordLeft(Position p) const {
    if (p.column == 0) {
        return CharacterLeft(p);
    }
    return {p.line, PreviousWordStart(WrapOf(p.line).text, p.column)};
}

// At a line's end, word movement crosses to the next line's start.
Position LogBox::WordRight(Position p) const {
    const std::u16string& text = WrapOf(p.line).text;
    if (p.column >= text.size()) {
        return CharacterRight(p);
    }
    return {p.line, NextWordStart(text, p.column)};
}

// Without extend the selection collapses onto the caret; the host hears of a selection only when
// extending makes one.
void LogBox::MoveCaret(Position to, bool extend, bool at_row_end) {
    caret_ = text_.Clamp(to);
    if (!extend) {
        anchor_ = caret_;
    }
    caret_at_row_end_ = at_row_end;
    EnsureVisible(caret_, at_row_end);
    Changed(true);
    if (extend && HasSelection()) {
        host_.SelectionMade();
    }
}

void LogBox::MoveVertically(long rows, bool extend) {
    const ScrollPosition here{caret_.line, RowOf(caret_, caret_at_row_end_)};
    const auto [begin, end] = RowSpan(here.line, here.row);
    const std::u16string_view raw =
        std::u16string_view(WrapOf(here.line).text).substr(begin, end - begin);
    // goal_x_ keeps the column's x across short rows: moving down from x 120 through a row ending
    // at x 40 and on lands near x 120 again.
    const double x = goal_x_ ? *goal_x_ : XOfColumn(raw, caret_.column - begin, metrics_);
    const ScrollPosition there = Step(here, rows);
    // At the first or last row the caret goes to the text's start or end, keeping the goal for a
    // later move.
    if (there == here) {
        MoveCaret(rows < 0 ? Position{} : text_.End(), extend);
        goal_x_ = x;
        return;
    }
    const auto [to_begin, to_end] = RowSpan(there.line, there.row);
    const std::u16string_view to_raw =
        std::u16string_view(WrapOf(there.line).text).substr(to_begin, to_end - to_begin);
    const std::size_t column = to_begin + ColumnAtX(to_raw, x, metrics_);
    // A column at a wrapped row's end is marked so the caret stays on that row rather than the
    // next row's start.
    MoveCaret({there.line, column}, extend, column == to_end && there.row + 1 < RowsOf(there.line));
    goal_x_ = x;
}

bool LogBox::PressKey(Key key, Modifiers modifiers) {
    const bool shift = modifiers.shift;
    const bool control = modifiers.control;
    // Only vertical moves keep the goal x.
    if (key != Key::Up && key != Key::Down && key != Key::PageUp && key != Key::PageDown) {
        goal_x_.reset();
    }
    switch (key) {
    case Key::Left:
        // With a selection, a plain Left or Right collapses it to its start or end without moving
        // further.
        if (HasSelection() && !shift && !control) {
            MoveCaret(std::min(caret_, anchor_), false);
        } else {
            MoveCaret(control ? WordLeft(caret_) : CharacterLeft(caret_), shift);
        }
        return true;
    case Key::Right:
        if (HasSelection() && !shift && !control) {
            MoveCaret(std::max(caret_, anchor_), false);
        } else {
            MoveCaret(control ? WordRight(caret_) : CharacterRight(caret_), shift);
        }
        return true;
    case Key::Up:
        MoveVertically(-1, shift);
        return true;
    case Key::Down:
        MoveVertically(1, shift);
        return true;
    case Key::PageUp:
    case Key::PageDown: {
        // View and caret move the same page, so the caret keeps its place on screen unless the
        // text ends.
        const long page = static_cast<long>(RowsInView()) * (key == Key::PageUp ? -1 : 1);
        top_ = Step(top_, page);
        ClampTop();
        MoveVertically(page, shift);
        return true;
    }
    case Key::Home:
        if (control) {
            MoveCaret({}, shift);
        } else {
            const std::size_t row = RowOf(caret_, caret_at_row_end_);
            MoveCaret({caret_.line, RowSpan(caret_.line, row).first}, shift);
        }
        return true;
    case Key::End:
        if (control) {
            MoveCaret(text_.End(), shift);
        } else {
            const std::size_t row = RowOf(caret_, caret_at_row_end_);
            MoveCaret({caret_.line, RowSpan(caret_.line, row).second}, shift,
                      row + 1 < RowsOf(caret_.line));
        }
        return true;
    case Key::Backspace:
        if (HasSelection()) {
            DeleteSelection();
        } else {
            // At the text's start CharacterLeft returns the caret itself, and the empty Replace
            // does nothing.
            Replace(control ? WordLeft(caret_) : CharacterLeft(caret_), caret_, u"");
        }
        return true;
    case Key::Delete:
        // Shift+Delete cuts, Ctrl+Insert copies and Shift+Insert pastes; other Insert combinations
        // are left to the toolkit.
        if (shift && !control) {
            Cut();
        } else if (HasSelection()) {
            DeleteSelection();
        } else {
            Replace(caret_, control ? WordRight(caret_) : CharacterRight(caret_), u"");
        }
        return true;
    case Key::Enter:
        // Enter inserts a CR LF line end.
        InsertText(EndText(LineEnd::CrLf));
        return true;
    case Key::Insert:
        if (control && !shift) {
            Copy();
        } else if (shift && !control) {
            Paste();
        } else {
            return false;
        }
        return true;
    case Key::A:
    case Key::C:
    case Key::V:
    case Key::X:
        // Letters are only shortcuts with Control alone; otherwise the toolkit keeps the key.
        if (!control || shift) {
            return false;
        }
        if (key == Key::A) {
            SelectAll();
        } else if (key == Key::C) {
            Copy();
        } else if (key == Key::V) {
            Paste();
        } else {
            Cut();
        }
        return true;
    }
    return false;
}

// ---- the mouse ---------------------------------------------------------------------------------

Position LogBox::PositionAt(double x, double y, bool* at_row_end) const {
    // Rows are counted from the top row: margin 4, line height 20 and y 47 give floor(43/20) = 2
    // rows down; above the first row gives the top row, and below the text its last row.
    const double rows = std::floor((y - margin_) / metrics_.LineHeight());
    const ScrollPosition at = Step(top_, rows > 0 ? static_cast<long>(rows) : 0);
    const auto [begin, end] = RowSpan(at.line, at.row);
    const std::u16string_view raw =
        std::u16string_view(WrapOf(at.line).text).substr(begin, end - begin);
    const std::size_t column = begin + ColumnAtX(raw, x - margin_, metrics_);
    if (at_row_end != nullptr) {
        *at_row_end = column == end && at.row + 1 < RowsOf(at.line);
    }
    return {at.line, column};
}

void LogBox::MousePress(double x, double y, int clicks, bool extend) {
    bool at_row_end = false;
    const Position p = PositionAt(x, y, &at_row_end);
    goal_x_.reset();
    EndDrag();
    // Three clicks select the whole line with its break, up to the next line's start, or to its
    // end on the last line.
    if (clicks >= 3) {
        const Position begin{p.line, 0};
        const Position end = p.line + 1 < text_.LineCount()
                                 ? Position{p.line + 1, 0}
                                 : Position{p.line, text_.LineLength(p.line)};
        drag_ = Drag{Unit::Line, begin, end};
        anchor_ = begin;
        caret_ = end;
        caret_at_row_end_ = false;
    } else if (clicks == 2) {
        // The word and unit are kept in drag_, so dragging then extends by whole words.
        const auto [begin, end] = WordAt(WrapOf(p.line).text, p.column);
        drag_ = Drag{Unit::Word, {p.line, begin}, {p.line, end}};
        anchor_ = drag_->begin;
        caret_ = drag_->end;
        caret_at_row_end_ = false;
    } else {
        caret_ = p;
        if (!extend) {
            anchor_ = p;
        }
        caret_at_row_end_ = at_row_end;
        // Shift-click keeps the old anchor, and the drag extends from it.
        drag_ = Drag{Unit::Character, anchor_, anchor_};
    }
    Changed(true);
}

void LogBox::ExtendDrag(Position p) {
    Position begin = p;
    Position end = p;
    if (drag_->unit == Unit::Word) {
        const auto [word_begin, word_end] = WordAt(WrapOf(p.line).text, p.column);
        begin = {p.line, word_begin};
        end = {p.line, word_end};
    } else if (drag_->unit == Unit::Line) {
        begin = {p.line, 0};
        end = p.line + 1 < text_.LineCount() ? Position{p.line + 1, 0}
                                             : Position{p.line, text_.LineLength(p.line)};
    }
    // Dragging before the first word or line anchors at its end; otherwise at its start with the
    // caret at least at its end, so it stays selected: a word at 4-9 dragged to the word at 0-3
    // gives anchor 9, caret 0.
    if (begin < drag_->begin) {
        anchor_ = drag_->end;
        caret_ = begin;
    } else {
        anchor_ = drag_->begin;
        caret_ = std::max(end, drag_->end);
    }
}

void LogBox::MouseMove(double x, double y) {
    if (!drag_) {
        return;
    }
    drag_->x = x;
    drag_->y = y;
    // Outside the box the host sends periodic drag steps, so the text keeps scrolling while the
    // pointer rests.
    const bool outside = y < 0 || y >= height_;
    if (outside != drag_->outside) {
        drag_->outside = outside;
        if (outside) {
            host_.StartDragSteps(kDragStepPeriod);
        } else {
            host_.StopDragSteps();
        }
    }
    ExtendDragToPointer();
}

void LogBox::DragStep() {
    if (drag_) {
        ExtendDragToPointer();
    }
}

void LogBox::ExtendDragToPointer() {
    // Above or below the box, the text scrolls towards the pointer a row at a time.
    if (drag_->y < 0) {
        top_ = Step(top_, -1);
    } else if (drag_->y >= height_) {
        top_ = Step(top_, 1);
        ClampTop();
    }
    bool at_row_end = false;
    // The pointer is held inside the box, so the position comes from the top or bottom row shown.
    const Position p =
        PositionAt(drag_->x, std::clamp(drag_->y, 0.0, std::max(0.0, height_ - 1)), &at_row_end);
    ExtendDrag(p);
    // Only character drags may rest the caret at a wrapped row's end.
    caret_at_row_end_ = drag_->unit == Unit::Character && at_row_end;
    Changed(true);
}

void LogBox::MouseRelease() {
    if (drag_ && HasSelection()) {
        host_.SelectionMade();
    }
    EndDrag();
}

void LogBox::EndDrag() {
    // Drag steps run only while the pointer was outside, so only then are they stopped.
    if (drag_ && drag_->outside) {
        host_.StopDragSteps();
    }
    drag_.reset();
}

void LogBox::InsertAt(double x, double y, std::u16string_view text) {
    // A drop at a point collapses the selection there and inserts the text.
    caret_ = anchor_ = PositionAt(x, y);
    InsertText(text);
}

// ---- clipboard ---------------------------------------------------------------------------------

void LogBox::Copy() {
    Copy({anchor_, caret_});
}

void LogBox::Copy(const Selection& selection) {
    // An empty selection leaves the clipboard as it was.
    if (selection.anchor != selection.caret) {
        host_.SetClipboard(text_.Copy(selection.anchor, selection.caret));
    }
}

std::shared_ptr<const LogBox::Selection> LogBox::FollowSelection() {
    std::erase_if(followed_, [](const auto& followed) { return followed.expired(); });
    // The box keeps only a weak pointer, so the snapshot follows edits for as long as the caller
    // holds it.
    auto selection = std::make_shared<Selection>(Selection{anchor_, caret_});
    followed_.push_back(selection);
    return selection;
}

void LogBox::Select(const Selection& selection) {
    anchor_ = selection.anchor;
    caret_ = selection.caret;
    caret_at_row_end_ = false;
    Changed(true);
}

void LogBox::Cut() {
    Copy();
    DeleteSelection();
}

void LogBox::Paste() {
    const std::u16string text = host_.ClipboardText();
    if (!text.empty()) {
        InsertText(text);
    }
}

void LogBox::SelectAll() {
    anchor_ = {};
    caret_ = text_.End();
    caret_at_row_end_ = false;
    Changed(true);
    // The host hears of a selection here even when the text is empty.
    host_.SelectionMade();
}

// ---- input methods, the caret ------------------------------------------------------------------

void LogBox::SetComposition(std::u16string_view text) {
    composition_ = text;
    Changed(true);
}

void LogBox::Commit(std::u16string_view text) {
    composition_.clear();
    // An empty commit only removes the composition, which still needs a repaint.
    if (text.empty()) {
        Changed(true);
    } else {
        InsertText(text);
    }
}

CaretRect LogBox::Caret() const {
    const ScrollPosition row{caret_.line, RowOf(caret_, caret_at_row_end_)};
    // One row beyond the view is still found; a caret farther off sits one line above the box or
    // at its bottom edge.
    const auto rows = RowsBetween(top_, row, static_cast<long>(RowsInView()) + 1);
    const double height = metrics_.LineHeight();
    if (!rows) {
        return {margin_, row < top_ ? -height : height_, height};
    }
    const auto [begin, end] = RowSpan(row.line, row.row);
    const std::u16string_view raw =
        std::u16string_view(WrapOf(row.line).text).substr(begin, end - begin);
    double x = margin_ + XOfColumn(raw, caret_.column - begin, metrics_);
    // The caret follows the composition drawn before it.
    x += XOfColumn(composition_, composition_.size(), metrics_);
    return {x, margin_ + static_cast<double>(*rows) * height, height};
}

void LogBox::ShowCaret(bool shown) {
    if (shown != caret_shown_) {
        caret_shown_ = shown;
        Changed(true);
    }
}

void LogBox::Select(std::size_t anchor, std::size_t caret) {
    // Flat text offsets become line and column through text_.
    Select({text_.At(anchor), text_.At(caret)});
}

void LogBox::ScrollToCaret() {
    EnsureVisible(caret_, caret_at_row_end_);
    Changed(true);
}

} // namespace console_log
