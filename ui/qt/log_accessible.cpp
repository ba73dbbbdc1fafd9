#include "ui/qt/log_accessible.h"

#include "ui/qt/log_view.h"

#include <algorithm>
#include <climits>

namespace ui::qt {

namespace {

int ToInt(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

std::size_t Offset(int n) {
    return static_cast<std::size_t>(std::max(n, 0));
}

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

} // namespace

LogAccessible::LogAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

LogView* LogAccessible::view() const {
    return static_cast<LogView*>(widget());
}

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
        return ToQString(view()->box().Content().Utf16());
    }
    return QAccessibleWidget::text(kind);
}

void LogAccessible::selection(int index, int* start, int* end) const {
    *start = *end = 0;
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
    setSelection(0, start, end);
}

void LogAccessible::removeSelection(int) {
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
    return ToQString(text.Text(text.At(Offset(start)), text.At(Offset(end))));
}

int LogAccessible::characterCount() const {
    return ToInt(view()->box().Content().Length());
}

QRect LogAccessible::characterRect(int) const {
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
    auto& box = view()->box();
    box.Select(Offset(start), Offset(end));
    box.ReplaceSelection(text.toStdU16String());
}

QAccessibleInterface* LogAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<LogView*>(object)) {
        return new LogAccessible(view);
    }
    return nullptr;
}

} // namespace ui::qt
