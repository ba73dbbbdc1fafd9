#pragma once
// The machine as the monitor sees it, in memory: a clock that moves only when the monitor
// sleeps, and an output that keeps what is written.

#include "monitor/clock.h"
#include "monitor/output.h"

#include <string>
#include <vector>

namespace monitor_test {

// 2026-12-11T12:00:00.000+01:00
inline constexpr std::int64_t kStartUs = 1'796'986'800'000'000;
inline constexpr int kOffsetMinutes = 60;

class FakeClock final : public monitor::Clock {
  public:
    monitor::WallTime Now() override { return {now_us, kOffsetMinutes}; }
    void Sleep(std::chrono::milliseconds pause) override {
        now_us += std::chrono::microseconds(pause).count();
    }

    std::int64_t now_us = kStartUs;
};

class CapturedOutput final : public monitor::Output {
  public:
    void Line(std::string_view text) override { lines.emplace_back(text); }
    void Error(std::string_view text) override { errors.emplace_back(text); }
    void Status(std::string_view text) override { statuses.emplace_back(text); }

    std::vector<std::string> lines;
    std::vector<std::string> errors;
    std::vector<std::string> statuses;
};

// A wall time `ms` milliseconds after the start.
inline monitor::WallTime At(std::int64_t ms) {
    return {kStartUs + ms * 1000, kOffsetMinutes};
}

} // namespace monitor_test
