#include "ui/qt/qt_widgets.h"

#include "ui/qt/combo_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace ui::qt {

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, caption);
}

ConsoleComboBox::ConsoleComboBox(int open_height, QWidget* parent)
    : QComboBox(parent), open_height_(open_height) {
    static const bool accessible = [] {
        QAccessible::installFactory(&ComboAccessibleFactory);
        return true;
    }();
    (void)accessible;
    // Giving the box its field makes it editable, as setEditable(true) does, without building
    // the list's popup at once (Qt 6.4 builds it when the list first opens), which start-up
    // would otherwise wait for.
    setLineEdit(new QLineEdit(this));
    setInsertPolicy(QComboBox::NoInsert);
    // Qt picks the item matching the typed text when the user presses Enter or leaves the
    // field, and reports it as a pick from the list; typing must run no handler.
    QObject::disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
}

void ConsoleComboBox::showPopup() {
    if (before_popup) {
        before_popup();
    }
    // The box with its open list is open_height_ pixels tall.
    const int row = std::max(1, view()->sizeHintForRow(0));
    setMaxVisibleItems(std::max(1, (open_height_ - height()) / row));
    QComboBox::showPopup();
}

} // namespace ui::qt
