#include "ui/qt/log_scroll_bar.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

namespace ui::qt {

LogScrollBar::LogScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

QRect LogScrollBar::Thumb() {
    // Filling a style option in full copies the palette and font metrics; while the bar keeps its
    // size, style, palette and font only the numbers differ. (The size is compared rather than
    // followed by resize events: the bar's container may place it without sending one.)
    if (!option_ || option_->rect != rect()) {
        option_.emplace();
        initStyleOption(&*option_);
    }
    option_->minimum = minimum();
    option_->maximum = maximum();
    option_->pageStep = pageStep();
    option_->singleStep = singleStep();
    option_->sliderPosition = sliderPosition();
    option_->sliderValue = value();
    return style()->subControlRect(QStyle::CC_ScrollBar, &*option_, QStyle::SC_ScrollBarSlider,
                                   this);
}

void LogScrollBar::changeEvent(QEvent* event) {
    option_.reset();
    QScrollBar::changeEvent(event);
}

void LogScrollBar::Set(int maximum, int page, int value) {
    // The view follows the box, not the bar: nobody needs to hear of these, and a stream sets
    // them on every paint.
    const QSignalBlocker quiet(this);
    setting_ = true;
    if (maximum != this->maximum() || minimum() != 0) {
        setRange(0, maximum);
    }
    if (page != pageStep()) {
        setPageStep(page);
    }
    if (value != this->value()) {
        setValue(value);
    }
    setting_ = false;
    if (Thumb() != painted_thumb_ || (maximum > 0) != painted_enabled_) {
        update();
    }
}

void LogScrollBar::sliderChange(SliderChange change) {
    if (setting_) {
        return; // Set decides whether the change shows
    }
    QScrollBar::sliderChange(change);
}

void LogScrollBar::paintEvent(QPaintEvent* event) {
    painted_thumb_ = Thumb();
    painted_enabled_ = maximum() > 0;
    QScrollBar::paintEvent(event);
}

} // namespace ui::qt
