#pragma once
// The time of reads and the pause between polls, behind a seam so tests can run a session on a
// clock of their own.

#include "monitor/wall_time.h"

#include <chrono>

namespace monitor {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual WallTime Now() = 0;
    virtual void Sleep(std::chrono::milliseconds pause) = 0;
};

class SystemClock final : public Clock {
  public:
    WallTime Now() override { return LocalNow(); }
    void Sleep(std::chrono::milliseconds pause) override;
};

} // namespace monitor
