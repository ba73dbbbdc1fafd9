/*
 * Keeps one promised paint time and the last paint's time; Changed returns a delay only when it
 * moves the promise earlier. Example: painted at 100 ms, a change at 120 ms is due at 170 ms, a 50
 * ms delay.
 */
#include "log/paint_pacer.h"

namespace console_log {

std::optional<std::chrono::milliseconds> PaintPacer::Changed(Clock::time_point now, bool urgent) {
    Clock::time_point when = now;
    if (!urgent && last_paint_ && now + kTolerance < *last_paint_ + kPeriod) {
        when = *last_paint_ + kPeriod + kGrace;
    }
    if (due_ && *due_ <= when) {
        return std::nullopt;
    }
    due_ = when;
    return std::chrono::ceil<std::chrono::milliseconds>(when - now);
}

void PaintPacer::Painted(Clock::time_point now) {
    last_paint_ = now;
    due_.reset();
}

void PaintPacer::Missed() {
    due_.reset();
}

} // namespace console_log
