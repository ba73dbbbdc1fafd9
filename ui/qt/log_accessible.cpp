/*
 * Exposes a LogView's log box through Qt's text and editable-text accessibility interfaces.
 * Offsets cross between Qt's ints and the box's size_t through ToInt and Offset at every call. The
 * caret, the selection and edits go straight to the box's Select and ReplaceSelection. A read of
 * the item around an offset first cuts out a window of nearby text with TextAround, hands it to
 * the free ItemAround, and then shifts the positions that come back by the window's start.
 */
#include "ui/qt/log_accessible.h"

#include "ui/qt/log_view.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace ui::qt {

namespace {

// Caps at INT_MAX, so a log longer than an int can count reports the largest int instead of
// wrapping to a negative value.
int ToInt(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

// Negative offsets clamp to 0 instead of wrapping to a huge size_t.
std::size_t Offset(int n) {
    return static_cast<std::size_t>(std::max(n, 0));
}

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// How far from an offset the text around it is read: the lines before and after the offset's
// line, and whole lines on either side up to kReach units at least, but no more than twice that
// (a line that long is cut). Longer than two lines of the longest reads a device sends.
constexpr std::size_t kReach = 2048;

// The text around an offset, and where it starts in the log's text. Found from the offset's
// line, one line at a time: a search by offset takes longer in a long log.
std::pair<QString, int> TextAround(const console_log::LogText& text, std::size_t offset) {
    std::size_t line_start = 0;
    // At gives the offset's line and column, and stores the offset where that line starts in
    // line_start.
    const console_log::Position at = text.At(offset, &line_start);
    // A line's units are its text plus the code units of its ending, so subtracting or adding them
    // steps exactly from one line start to the next.
    const auto units = [&text](std::size_t line) {
        return text.LineLength(line) + console_log::EndUnits(text.EndOf(line));
    };
    console_log::Position from{at.line, 0};
    std::size_t start = line_start;
    while (from.line > 0 && (from.line == at.line || offset - start < kReach) &&
           offset - start <= 2 * kReach) {
        --from.line;
        start -= units(from.line);
    }
    // Only a very long line can overshoot 2 * kReach. The window then starts exactly 2 * kReach
    // before the offset, part way into that line.
    if (offset - start > 2 * kReach) {
        std::size_t cut_line_start = 0;
        from = text.At(offset - 2 * kReach, &cut_line_start);
        start = cut_line_start + from.column; // before a CR LF it fell inside
    }
    std::size_t end = line_start;
    std::size_t after = at.line; // the first line not taken
    // The short-circuit keeps end - offset from being evaluated until after passes at.line + 1. By
    // then end lies past the offset's line, so the unsigned subtraction cannot wrap.
    while (after < text.LineCount() && (after <= at.line + 1 || end - offset < kReach) &&
           end <= offset + 2 * kReach) {
        end += units(after);
        ++after;
    }
    // The window ends at the cut point if the lines overshot 2 * kReach, otherwise at the start of
    // the first line not taken, or at the text's end when every line was taken.
    const console_log::Position to = end > offset + 2 * kReach  ? text.At(offset + 2 * kReach)
                                     : after < text.LineCount() ? console_log::Position{after, 0}
                                                                : text.End();
    return {ToQString(text.Text(from, to)), ToInt(start)};
}

} // namespace

// The EditableText role, together with the interfaces below, lets readers treat the log as a
// multi-line edit field.
LogAccessible::LogAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

LogView* LogAccessible::view() const {
    return static_cast<LogView*>(widget());
}

// Qt reaches the text methods only through this cast; without these branches those interfaces
// would go unused.
void* LogAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LogAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString LogAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) {
        // What is in view: the text interface reads the rest.
        const auto& box = view()->box();
        // Reads only from the first visible row's begin to the last one's end, so the log's length
        // does not affect the cost of reading the value.
        const std::vector<console_log::Row> rows = box.VisibleRows();
        if (rows.empty()) {
            return {};
        }
        return ToQString(box.Content().Text({rows.front().line, rows.front().begin},
                                            {rows.back().line, rows.back().end}));
    }
    return QAccessibleWidget::text(kind);
}

void LogAccessible::selection(int index, int* start, int* end) const {
    *start = *end = 0;
    // At most one selection exists: any other index, or no selection, reports 0 to 0.
    if (index == 0 && view()->box().HasSelection()) {
        const auto [from, to] = view()->box().SelectionOffsets();
        *start = ToInt(from);
        *end = ToInt(to);
    }
}

int LogAccessible::selectionCount() const {
    return view()->box().HasSelection() ? 1 : 0;
}

void LogAccessible::addSelection(int start, int end) {
    // Adding a selection replaces the current one, since the box holds a single selection.
    setSelection(0, start, end);
}

void LogAccessible::removeSelection(int) {
    // Selecting the empty range at the caret drops the selection and leaves the caret where it
    // was.
    setCursorPosition(cursorPosition());
}

void LogAccessible::setSelection(int, int start, int end) {
    view()->box().Select(Offset(start), Offset(end));
}

int LogAccessible::cursorPosition() const {
    const auto& box = view()->box();
    return ToInt(box.Content().Offset(box.CaretPosition()));
}

void LogAccessible::setCursorPosition(int position) {
    view()->box().Select(Offset(position), Offset(position));
}

QString LogAccessible::text(int start, int end) const {
    const auto& text = view()->box().Content();
    // Both offsets are turned into positions with At before the text between them is read.
    return ToQString(text.Text(text.At(Offset(start)), text.At(Offset(end))));
}

QString LogAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                        int* start, int* end) const {
    return ItemAround(offset, boundary, start, end, Side::Before);
}

QString LogAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                    int* end) const {
    return ItemAround(offset, boundary, start, end, Side::At);
}

QString LogAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                       int* start, int* end) const {
    return ItemAround(offset, boundary, start, end, Side::After);
}

QString LogAccessible::ItemAround(int offset, QAccessible::TextBoundaryType boundary, int* start,
                                  int* end, Side side) const {
    const auto& text = view()->box().Content();
    const int count = characterCount();
    if (offset == -1) { // the end
        offset = count;
    }
    *start = *end = -1;
    if (offset < 0 || offset > count) {
        return {};
    }
    // The window's own offsets are local. Example: offset 10010 with a window starting at 7000 is
    // read at 3010, and an item found at 3005 to 3015 is reported at 10005 to 10015.
    const auto [around, around_start] = TextAround(text, Offset(offset));
    TextItem item = ui::qt::ItemAround(around, offset - around_start, boundary, side);
    *start = item.start >= 0 ? around_start + item.start : -1;
    *end = item.end >= 0 ? around_start + item.end : -1;
    return item.text;
}

int LogAccessible::characterCount() const {
    return ToInt(view()->box().Content().Length());
}

QRect LogAccessible::characterRect(int) const {
    // No geometry is reported: an empty rectangle here, and -1 for any point below.
    return {};
}

int LogAccessible::offsetAtPoint(const QPoint&) const {
    return -1;
}

void LogAccessible::scrollToSubstring(int, int) {}

QString LogAccessible::attributes(int offset, int* start, int* end) const {
    *start = *end = offset;
    return {};
}

void LogAccessible::deleteText(int start, int end) {
    replaceText(start, end, QString());
}

void LogAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

void LogAccessible::replaceText(int start, int end, const QString& text) {
    // Inserting and deleting both come through here, as an empty range or empty text. The range is
    // selected first, so the box replaces exactly it.
    auto& box = view()->box();
    box.Select(Offset(start), Offset(end));
    box.ReplaceSelection(text.toStdU16String());
}

QAccessibleInterface* LogAccessibleFactory(const QString&, QObject* object) {
    // Any object that is not a LogView gets null, which leaves it to other factories.
    if (auto* view = qobject_cast<LogView*>(object)) {
        return new LogAccessible(view);
    }
    return nullptr;
}

} // namespace ui::qt
