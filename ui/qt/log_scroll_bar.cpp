#include "ui/qt/log_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace ui::qt {

LogScrollBar::LogScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

QRect LogScrollBar::Thumb() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void LogScrollBar::Set(int maximum, int page, int value) {
    setting_ = true;
    setRange(0, maximum);
    setPageStep(page);
    setValue(value);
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
