#pragma once
// The machine as a command-line tool sees it, in memory: a clock that moves only when the tool
// sleeps, and an output that keeps what is written.

#include "tool/clock.h"
#include "tool/output.h"

#include <string>
#include <vector>

namespace fakes {

// 2026-12-11T12:00:00.000+01:00
inline constexpr std::int64_t kStartUs = 1'796'986'800'000'000;
inline constexpr int kOffsetMinutes = 60;

// The steady clock starts where the wall clock does, so that the two read alike in tests until
// someone sets the wall clock.
class FakeClock final : public tool::Clock {
  public:
    tool::Instant Now() override {
        return {std::chrono::microseconds(steady_us), {wall_us, kOffsetMinutes}};
    }
    void Sleep(std::chrono::microseconds pause) override {
        steady_us += pause.count();
        wall_us += pause.count();
    }

    std::int64_t steady_us = kStartUs;
    std::int64_t wall_us = kStartUs;
};

class CapturedOutput final : public tool::Output {
  public:
    void Line(std::string_view text) override {
        if (fail_lines) {
            failed = true;
            return;
        }
        lines.emplace_back(text);
    }
    void Error(std::string_view text) override { errors.emplace_back(text); }
    void Status(std::string_view text) override { statuses.emplace_back(text); }
    std::size_t StatusWidth() const override { return status_width; }
    bool Failed() const override { return failed; }

    std::vector<std::string> lines;
    std::vector<std::string> errors;
    std::vector<std::string> statuses;
    std::size_t status_width = 79;
    bool fail_lines = false; // standard output is full
    bool failed = false;
};

// A wall time `ms` milliseconds after the start.
inline tool::WallTime WallAt(std::int64_t ms) {
    return {kStartUs + ms * 1000, kOffsetMinutes};
}

// A read's time `ms` milliseconds after the start, on both clocks.
inline tool::Instant At(std::int64_t ms) {
    return {std::chrono::microseconds(kStartUs + ms * 1000), WallAt(ms)};
}

} // namespace fakes
