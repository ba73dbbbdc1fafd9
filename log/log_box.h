#pragma once
// The log box, whole and toolkit-free: its text, the caret and the selection, the rows on screen
// and what the user's keys, mouse and input method do to them. A front adds a view that paints
// the rows it is given and turns its toolkit's events into the calls below; the console's
// handlers see the controls::EditBox it is.
//
// Only the lines on screen are ever wrapped, so a change of width (a DPI change) or an append
// costs the same with ten lines or ten million. The scroll bar counts lines, as a plain-text
// widget's does, while the wheel and the keys move by rows.

#include "controls/controls.h"
#include "log/key_table.h"
#include "log/log_text.h"
#include "log/paint_pacer.h"
#include "log/text_layout.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace console_log {

// What to repaint: everything, or what is drawn between `scroll_top` and `scroll_bottom` moved up
// by `scroll_rows` rows of `row_height` (down when negative), and then the bands given (top,
// bottom). All in viewport pixels.
struct Damage {
    bool everything = false;
    int scroll_rows = 0;
    double row_height = 0;
    double scroll_top = 0;
    double scroll_bottom = 0;
    std::vector<std::pair<double, double>> bands;
};

// A row on screen, as the view draws it.
struct Row {
    std::size_t line = 0;
    std::size_t begin = 0; // the row's columns of the line's text
    std::size_t end = 0;
    std::u16string text; // as drawn: the row's characters, an input method's text at the caret
    double y = 0;        // top, in viewport pixels
    double selection_left = 0; // the selected band in x; empty when left == right
    double selection_right = 0;
    std::optional<double> caret;     // x of the caret, when it is on this row and shown
    std::size_t composing_begin = 0; // an input method's text within `text`
    std::size_t composing_end = 0;
    bool operator==(const Row&) const = default;
};

struct ScrollBarState {
    std::size_t maximum = 0;
    std::size_t value = 0;
    std::size_t page = 1;
};

struct CaretRect {
    double x = 0;
    double y = 0;
    double height = 0;
};

// What the view does for the box.
class ViewHost {
  public:
    virtual ~ViewHost() = default;
    // Call LogBox::ShowChanges after `delay`; a later call replaces an earlier one. False when
    // the call could not be scheduled (a post or a timer refused).
    virtual bool ScheduleShowChanges(std::chrono::milliseconds delay) = 0;
    // Call LogBox::DragStep every `period` until told to stop (the pointer drags outside).
    virtual void StartDragSteps(std::chrono::milliseconds period) = 0;
    virtual void StopDragSteps() = 0;
    // Repaint as told; then the scroll bar from LogBox::ScrollBar.
    virtual void Repaint(const Damage& damage) = 0;
    // The clipboard: what was copied, and what to paste.
    virtual void SetClipboard(std::shared_ptr<const LogText> text) = 0;
    virtual std::u16string ClipboardText() = 0;
    // The user made a selection with the mouse or the keyboard (X11 offers it as the primary).
    virtual void SelectionMade() {}
    // The caret moved or the text changed, for the system caret, input methods and
    // assistive technology.
    virtual void CaretMoved() {}
    virtual PaintPacer::Clock::time_point Now() const { return PaintPacer::Clock::now(); }
};

class LogBox final : public controls::EditBox {
  public:
    LogBox(ViewHost& host, Metrics metrics, std::size_t budget = LogText::kDefaultBudget);

    // controls::EditBox, as the handlers use it.
    std::string text() const override { return text_.Utf8(); }
    void setText(const std::string& text) override;
    void append(const std::string& text) override;
    void caretToEnd() override;

    const LogText& Content() const { return text_; }
    void SetText(std::u16string_view text);

    // Geometry: the viewport's size, the font, the margin around the text, all in pixels.
    void Resize(double width, double height);
    void SetMetrics(Metrics metrics);
    void SetMargin(double margin);
    // Everything on screen is painted again (the view's colours changed).
    void RepaintAll();
    double Margin() const { return margin_; }
    const Metrics& metrics() const { return metrics_; }

    // The rows on screen now, top to bottom.
    std::vector<Row> VisibleRows() const;
    // Works out what changed on screen since the view was last told, and tells it.
    void ShowChanges();
    ScrollBarState ScrollBar() const;
    void ScrollToLine(std::size_t line);
    void ScrollRows(long rows);
    // The wheel turned by `delta` (a notch is kWheelNotch, up positive; finer wheels send less),
    // `rows_per_notch` rows a notch as the system is set. What does not make a whole row yet is
    // kept for the next turn.
    static constexpr int kWheelNotch = 120;
    void Wheel(int delta, long rows_per_notch);

    // The keyboard. Returns false for a key the box does not take.
    bool PressKey(Key key, Modifiers modifiers);
    // Typed text; control characters are not typed.
    void Type(std::u16string_view text);
    // The mouse, in viewport pixels. `clicks` 2 selects a word, 3 a line; dragging extends by
    // the same unit. While the pointer stays above or below the box the text scrolls towards it
    // a row a step, a step every kDragStepPeriod, as the view calls DragStep.
    static constexpr std::chrono::milliseconds kDragStepPeriod{50};
    void MousePress(double x, double y, int clicks, bool extend);
    void MouseMove(double x, double y);
    void DragStep();
    void MouseRelease();
    // Puts the caret at a point and inserts text there (X11's middle click, a drop).
    void InsertAt(double x, double y, std::u16string_view text);

    // Replaces the selection (or inserts at the caret), as EM_REPLACESEL and assistive
    // technology do.
    void ReplaceSelection(std::u16string_view text);

    // A selection that follows the changes made after it was taken, as long as someone holds
    // it: text inserted or removed before it moves it, text replaced around either end takes
    // that end to where the replacement starts, and the budget's cut takes what it drops.
    struct Selection {
        Position anchor;
        Position caret;
    };
    std::shared_ptr<const Selection> FollowSelection();
    void Select(const Selection& selection);

    // Clipboard commands, also from the context menu.
    void Copy();
    void Copy(const Selection& selection);
    void Cut();
    void Paste();
    void DeleteSelection();
    void SelectAll();
    bool HasSelection() const { return caret_ != anchor_; }
    // The selection as text offsets, first to last; equal when nothing is selected.
    std::pair<std::size_t, std::size_t> SelectionOffsets() const;

    // An input method's text being composed, shown at the caret but not yet in the text; and
    // the text it commits.
    void SetComposition(std::u16string_view text);
    void Commit(std::u16string_view text);
    CaretRect Caret() const;
    // Whether the caret is drawn now (it blinks, and hides without the focus).
    void ShowCaret(bool shown);
    bool CaretShown() const { return caret_shown_; }

    // Lines the budget has dropped since the box was made.
    std::uint64_t LinesCut() const { return lines_cut_; }

    Position CaretPosition() const { return caret_; }
    Position AnchorPosition() const { return anchor_; }
    // A selection from one offset to another, as EM_SETSEL sets it (no scrolling).
    void Select(std::size_t anchor, std::size_t caret);
    void ScrollToCaret();

  private:
    struct Wrapped {
        std::u16string text;
        std::vector<std::size_t> starts;
    };
    struct ScrollPosition {
        std::size_t line = 0;
        std::size_t row = 0;
        auto operator<=>(const ScrollPosition&) const = default; // NOLINT(modernize-use-nullptr)
    };
    enum class Unit { Character, Word, Line };
    struct Drag {
        Unit unit;
        Position begin; // the unit first pressed
        Position end;
        double x = 0; // where the pointer is
        double y = 0;
        bool outside = false; // above or below the box, so the view steps the drag
    };

    const Wrapped& WrapOf(std::size_t line) const;
    std::size_t RowOf(Position p, bool at_row_end = false) const;
    std::size_t RowsOf(std::size_t line) const { return WrapOf(line).starts.size(); }
    std::pair<std::size_t, std::size_t> RowSpan(std::size_t line, std::size_t row) const;
    std::optional<ScrollPosition> NextRow(ScrollPosition p) const;
    std::optional<ScrollPosition> PreviousRow(ScrollPosition p) const;
    ScrollPosition Step(ScrollPosition p, long rows) const;
    std::optional<long> RowsBetween(ScrollPosition from, ScrollPosition to, long limit) const;
    std::size_t RowsInView() const;
    ScrollPosition LastTop() const;
    void ClampTop();
    void EnsureVisible(Position p, bool at_row_end = false);
    double TextWidth() const;
    Position PositionAt(double x, double y, bool* at_row_end = nullptr) const;

    Position CharacterLeft(Position p) const;
    Position CharacterRight(Position p) const;
    Position WordLeft(Position p) const;
    Position WordRight(Position p) const;
    void MoveCaret(Position to, bool extend, bool at_row_end = false);
    void MoveVertically(long rows, bool extend);
    void Replace(Position from, Position to, std::u16string_view text);
    void InsertText(std::u16string_view text);
    void ExtendDrag(Position p);
    void ExtendDragToPointer();
    void EndDrag();

    void Apply(const LineChange& change);
    void ForgetDistantRows();
    void Changed(bool urgent);
    void Relayout();

    ViewHost& host_;
    LogText text_;
    Metrics metrics_;
    double width_ = 0;
    double height_ = 0;
    double margin_ = 4;

    Position caret_;
    Position anchor_;
    bool caret_at_row_end_ = false; // a caret at a wrap point shows at the end of the upper row
    std::optional<double> goal_x_;  // where Up and Down aim, kept across short rows
    bool caret_shown_ = true;
    std::u16string composition_;
    std::optional<Drag> drag_;

    ScrollPosition top_;
    long wheel_remainder_ = 0;
    std::uint64_t lines_cut_ = 0; // lines the budget has dropped: a line's lasting number is
                                  // its number plus this
    mutable std::map<std::uint64_t, Wrapped> wrapped_; // by lasting line number

    std::vector<std::weak_ptr<Selection>> followed_;

    PaintPacer pacer_;
    std::vector<Row> painted_;
    std::uint64_t painted_top_line_ = 0; // lasting number
    std::size_t painted_top_row_ = 0;
    bool repaint_all_ = true;
};

} // namespace console_log
