#include "ui/qt/qt_controls.h"

#include <QMessageBox>

namespace ui::qt {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}
std::string ToUtf8(const QString& text) {
    return text.toStdString();
}

} // namespace

std::string QtPushButton::caption() const {
    return ToUtf8(w_->text());
}
void QtPushButton::setCaption(const std::string& caption) {
    w_->setText(FromUtf8(caption));
}

void QtComboBox::clear() {
    w_->clear();
    w_->clearEditText();
}

void QtComboBox::addItem(const std::string& text) {
    // Qt selects the first item added to an empty box; the console selects nothing.
    const int before = w_->currentIndex();
    w_->addItem(FromUtf8(text));
    if (before < 0 && w_->currentIndex() >= 0) {
        w_->setCurrentIndex(-1);
    }
}

std::string QtComboBox::itemText(int index) const {
    return ToUtf8(w_->itemText(index));
}

void QtComboBox::setSelectedIndex(int index) {
    // An index past the end selects the last item (Qt would select nothing).
    w_->setCurrentIndex(index < 0 ? -1 : std::min(index, w_->count() - 1));
    if (QLineEdit* field = w_->lineEdit()) {
        field->home(false); // show the start of a long item, as a closed list does
    }
}

void QtComboBox::setItemToolTip(int index, const std::string& text) {
    w_->setItemData(index, FromUtf8(text), Qt::ToolTipRole);
}

std::string QtLineEdit::text() const {
    return ToUtf8(w_->text());
}
void QtLineEdit::setText(const std::string& text) {
    w_->setText(FromUtf8(text));
}

void QtLineEdit::append(const std::string& text) {
    w_->setText(w_->text() + FromUtf8(text));
    caretToEnd();
}

void QtLineEdit::caretToEnd() {
    w_->deselect();
    w_->end(false);
}

void QtTimer::setPeriod(int milliseconds) {
    if (milliseconds <= 0) {
        t_->stop();
    } else if (!t_->isActive() || t_->interval() != milliseconds) {
        t_->start(milliseconds);
    }
}

void QtMessageBox::show(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), FromUtf8(text), QMessageBox::Ok);
    box.exec();
}

} // namespace ui::qt
