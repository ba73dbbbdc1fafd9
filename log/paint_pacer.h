#pragma once
// When the view repaints. A change after a quiet spell is painted at once; while changes keep
// coming (a device streaming, one line a poll), paints come at most once a period, each showing
// everything that arrived since the last, however many lines that is. What the user does is
// painted at once: typing never waits for the stream.
//
// While a stream lasts, the paint that is due is made when the next line comes, in the same
// wakeup as the poll that brought it, rather than waking the program for paints of its own. A
// timer a little after the due time still paints the last lines of a stream that stopped.

#include <chrono>
#include <optional>

namespace console_log {

class PaintPacer {
  public:
    using Clock = std::chrono::steady_clock;
    // 50 ms: 20 paints a second, a paint for every fifth 10 ms poll. A stream scrolls too fast to
    // read at any rate, and its paints are most of what it costs (README, Performance).
    static constexpr std::chrono::milliseconds kPeriod{50};
    // Longer than a poll period with its jitter, so that a poll comes first while a stream lasts.
    static constexpr std::chrono::milliseconds kGrace{20};
    // A poll that comes this little before the due time still paints: timers run early too.
    static constexpr std::chrono::milliseconds kTolerance{3};

    // Something changed. Returns the delay after which the view should paint, when that is
    // sooner than the paint already promised (or none is); nothing when the promise will do.
    std::optional<std::chrono::milliseconds> Changed(Clock::time_point now, bool urgent);
    // The view painted.
    void Painted(Clock::time_point now);
    // The view could not schedule the paint it was asked for: the next change asks again.
    void Missed();

  private:
    std::optional<Clock::time_point> last_paint_;
    std::optional<Clock::time_point> due_;
};

} // namespace console_log
