#pragma once
// The console's combo boxes as assistive technology sees them: the name is what the window gives
// them (the label beside them), the value the text shown, the list their child, and opening it
// their action. Qt's own combo box reports its text as its name on Linux, where a combo box with
// no QLabel pointing at it then has no name at all.

#include <QAccessibleWidget>

class QComboBox;

namespace ui::qt {

class ComboAccessible final : public QAccessibleWidget {
  public:
    explicit ComboAccessible(QComboBox* box);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString& action) const override;

  private:
    QComboBox* box() const;
};

// The factory that gives each of the console's combo boxes its interface.
QAccessibleInterface* ComboAccessibleFactory(const QString& class_name, QObject* object);

} // namespace ui::qt
