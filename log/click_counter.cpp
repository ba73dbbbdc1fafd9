#include "log/click_counter.h"

#include <cmath>

namespace console_log {

int ClickCounter::DoubleClick(std::uint32_t time, double x, double y) {
    double_click_time_ = time;
    double_click_x_ = x;
    double_click_y_ = y;
    return 2;
}

int ClickCounter::Press(std::uint32_t time, double x, double y, const ClickSlop& slop) {
    const auto since = static_cast<std::int32_t>(time - double_click_time_);
    const bool third = since <= static_cast<std::int32_t>(slop.interval_ms) &&
                       std::abs(x - double_click_x_) <= slop.half_width &&
                       std::abs(y - double_click_y_) <= slop.half_height;
    double_click_time_ = 0;
    return third ? 3 : 1;
}

} // namespace console_log
