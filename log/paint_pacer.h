#pragma once
// When the view repaints. A change after a quiet spell is painted at once; while changes keep
// coming (a device streaming, one line a poll), paints come at most once a period, each showing
// everything that arrived since the last, however many lines that is. What the user does is
// painted at once: typing never waits for the stream.

#include <chrono>
#include <optional>

namespace console_log {

class PaintPacer {
  public:
    using Clock = std::chrono::steady_clock;
    // 40 ms: 25 paints a second, smooth to the eye, and a stream's repaints cost a quarter of a
    // paint per 10 ms poll.
    static constexpr std::chrono::milliseconds kPeriod{40};

    // Something changed. Returns the delay after which the view should paint, when the paint
    // already promised is later than that (or none is); nothing when the promised one will do.
    std::optional<std::chrono::milliseconds> Changed(Clock::time_point now, bool urgent);
    // The view painted.
    void Painted(Clock::time_point now);

  private:
    std::optional<Clock::time_point> last_paint_;
    std::optional<Clock::time_point> due_;
};

} // namespace console_log
