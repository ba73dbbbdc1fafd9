#include "ui/qt/log_scroll_bar.h"

#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

#include <climits>

namespace ui::qt {

namespace {

// Qt places the thumb of a range wider than this in floating point, where the end of the range
// may come out a pixel short: the thumb of a log followed at its end would step between two
// pixels at every paint, and the bar repaint each time.
constexpr qint64 kExactRange = INT_MAX / 4096;

// The numbers the style places the thumb by, scaled into a range it places in integers. The bar
// keeps its own range: a drag still maps the thumb's position to a line.
void FitRange(QStyleOptionSlider& option) {
    const qint64 range = qint64{option.maximum} - option.minimum;
    if (range <= kExactRange) {
        return;
    }
    const auto fit = [&](qint64 steps) { return static_cast<int>(steps * kExactRange / range); };
    option.sliderPosition = fit(qint64{option.sliderPosition} - option.minimum);
    option.sliderValue = fit(qint64{option.sliderValue} - option.minimum);
    option.pageStep = fit(option.pageStep);
    option.singleStep = fit(option.singleStep);
    option.minimum = 0;
    option.maximum = static_cast<int>(kExactRange);
}

} // namespace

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
    FitRange(*option_);
    return style()->subControlRect(QStyle::CC_ScrollBar, &*option_, QStyle::SC_ScrollBarSlider,
                                   this);
}

void LogScrollBar::initStyleOption(QStyleOptionSlider* option) const {
    QScrollBar::initStyleOption(option);
    FitRange(*option);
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
