/*
 * Tracks how far a long run has got and, when shown, rewrites one status line after each item. The
 * estimate of what remains scales the elapsed time by the items left over the items done. The text
 * is the longest of three wordings that fits the status width. Erase clears that line once and
 * turns display off for the object's lifetime, so the destructor's call after an explicit Erase
 * writes nothing.
 */
#include "ctl/progress.h"

#include "tool/display_width.h"

#include <vector>

namespace ctl {

// Truncates to whole seconds: 65 s gives "1:05" and 3723 s gives "1:02:03". The leading field is
// never padded, and minutes are padded only once there is an hour.
std::string DurationText(std::chrono::microseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    const auto two = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (seconds >= 3600) {
        return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" +
               two(seconds % 60);
    }
    return std::to_string(seconds / 60) + ":" + two(seconds % 60);
}

Progress::Progress(tool::Output& output, tool::Clock& clock, std::string items, std::string counted,
                   std::size_t total, bool shown)
    : output_(output), clock_(clock), items_(std::move(items)), counted_(std::move(counted)),
      total_(total), shown_(shown && output.StatusWidth() > 0), started_(clock.Now().steady) {}

void Progress::Done(bool counts) {
    ++done_;
    counts_ += counts ? 1 : 0;
    if (!shown_) {
        return;
    }
    const auto elapsed = clock_.Now().steady - started_;
    // done_ was just incremented, so the divisor is never zero, and min keeps the items-left count
    // from wrapping if more finish than total_. With 10 s elapsed after 4 of 20 items, 10 s × 16 /
    // 4 gives 40 s to go.
    const auto remaining = elapsed * static_cast<long long>(total_ - std::min(done_, total_)) /
                           static_cast<long long>(done_);
    const std::string of = std::to_string(done_) + " of " + std::to_string(total_);
    const std::string found = std::to_string(counts_) + " " + counted_;
    // The wordings run from the full sentence to the shorter "3/20, 1 found, ~0:40 to go" and then
    // to the bare "3/20".
    output_.Status(
        tool::FirstThatFits({of + " " + items_ + ", " + found + ", " + DurationText(elapsed) +
                                 " elapsed, about " + DurationText(remaining) + " to go",
                             std::to_string(done_) + "/" + std::to_string(total_) + ", " + found +
                                 ", ~" + DurationText(remaining) + " to go",
                             std::to_string(done_) + "/" + std::to_string(total_)},
                            output_.StatusWidth()));
}

void Progress::Erase() {
    // The line is cleared only if Done ever drew one while shown.
    if (shown_ && done_ > 0) {
        output_.Status("");
    }
    shown_ = false; // for good: the run's last words follow
}

} // namespace ctl
