#pragma once
// The time of reads and the pause between polls, behind a seam so tests can run a session on a
// clock of their own.
//
// Two clocks: every interval (the silence that ends a frame, an answer's time-out, how often a
// status is drawn, a round trip) is measured on one that never goes back, whatever is done to
// the computer's clock; the wall clock is only printed.

#include "tool/wall_time.h"

#include <chrono>

namespace tool {

struct Instant {
    std::chrono::microseconds steady{}; // since any fixed point; never goes back
    WallTime wall;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Instant Now() = 0;
    virtual void Sleep(std::chrono::microseconds pause) = 0;
};

class SystemClock final : public Clock {
  public:
    Instant Now() override;
    void Sleep(std::chrono::microseconds pause) override;
};

} // namespace tool
