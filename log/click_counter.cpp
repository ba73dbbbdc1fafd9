#include "log/click_counter.h"

#include <cmath>

namespace console_log {

int ClickCounter::DoubleClick(std::uint32_t time, double x, double y) {
    double_click_ = Click{time, x, y};
    return 2;
}

int ClickCounter::Press(std::uint32_t time, double x, double y, const ClickSlop& slop) {
    // A clock that went back gives a difference past any interval.
    const bool third = double_click_ &&
                       static_cast<std::uint32_t>(time - double_click_->time) <= slop.interval_ms &&
                       std::abs(x - double_click_->x) <= slop.half_width &&
                       std::abs(y - double_click_->y) <= slop.half_height;
    double_click_.reset();
    return third ? 3 : 1;
}

} // namespace console_log
