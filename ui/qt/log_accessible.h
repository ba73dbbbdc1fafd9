#pragma once
// The log box as assistive technology sees it: an editable, multi-line text with its caret and
// selection, read and changed through Qt's accessibility interfaces. Nothing here reads the whole
// text unless asked for all of it: its value is the text in view, and the characters, words,
// sentences and lines around an offset come from the text near the offset.

#include "ui/qt/accessible_text.h"

#include <QAccessibleWidget>

namespace ui::qt {

class LogView;

class LogAccessible final : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
  public:
    explicit LogAccessible(LogView* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int index) override;
    void setSelection(int index, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int start, int end) override;
    QString attributes(int offset, int* start, int* end) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int start, int end, const QString& text) override;

  private:
    LogView* view() const;
    QString ItemAround(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end,
                       Side side) const;
};

// The factory that gives each LogView its interface.
QAccessibleInterface* LogAccessibleFactory(const QString& class_name, QObject* object);

} // namespace ui::qt
