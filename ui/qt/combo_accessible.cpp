/*
 * The accessible interface for the console's combo boxes. Its value is the current text, and its
 * state reports editable and expanded from whether the popup list is shown. The list is its only
 * child, and both of its actions toggle the popup. The factory builds it only for ConsoleComboBox
 * objects.
 */
#include "ui/qt/combo_accessible.h"

#include "ui/qt/qt_widgets.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace ui::qt {

ComboAccessible::ComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

QComboBox* ComboAccessible::box() const {
    // The cast holds because the constructor only ever receives a QComboBox, which becomes the
    // widget.
    return static_cast<QComboBox*>(widget());
}

QString ComboAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) {
        return box()->currentText();
    }
    return QAccessibleWidget::text(kind);
}

QAccessible::State ComboAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = box()->isEditable();
    state.expandable = true;
    // Expanded follows the popup view's visibility, so it reads the same whether the popup was
    // opened by mouse, key or doAction.
    state.expanded = box()->view()->isVisible();
    state.collapsed = !state.expanded;
    return state;
}

int ComboAccessible::childCount() const {
    return 1;
}

QAccessibleInterface* ComboAccessible::child(int index) const {
    // Index 0 is the popup list and any other index gives null, which matches a child count of 1.
    return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
}

int ComboAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child != nullptr && child->object() == box()->view() ? 0 : -1;
}

QStringList ComboAccessible::actionNames() const {
    return {showMenuAction(), pressAction()};
}

void ComboAccessible::doAction(const QString& action) {
    if (action != showMenuAction() && action != pressAction()) {
        return;
    }
    // Both action names toggle: the popup opens when hidden and closes when shown.
    if (box()->view()->isVisible()) {
        box()->hidePopup();
    } else {
        box()->showPopup();
    }
}

QStringList ComboAccessible::keyBindingsForAction(const QString&) const {
    return {};
}

QAccessibleInterface* ComboAccessibleFactory(const QString&, QObject* object) {
    // Any other object gets null, which leaves it to Qt's other factories.
    if (auto* box = dynamic_cast<ConsoleComboBox*>(object)) {
        return new ComboAccessible(box);
    }
    return nullptr;
}

} // namespace ui::qt
