/*
 * Merges the foreign frames and the channel flips into one list ordered by their offsets, then
 * releases them in that order once a zero time is set. Start keeps only the first zero it gets,
 * NextDue adds the next action's offset to that zero, and TakeDue moves next_ past every action
 * due, so each action is taken once.
 */
#include "sim/schedule.h"

#include <algorithm>
#include <numeric>

namespace sim {

Schedule::Schedule(std::vector<ForeignFrame> frames, const std::vector<ChannelFlip>& flips) {
    std::vector<Pending> given;
    given.reserve(frames.size() + flips.size());
    for (ForeignFrame& frame : frames) {
        given.push_back({frame.at, std::move(frame)});
    }
    for (const ChannelFlip& flip : flips) {
        given.push_back({flip.at, flip});
    }
    // Sorted by index: GCC 12 takes swapping the variants for a read of uninitialised bytes.
    std::vector<std::size_t> order(given.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so equal offsets keep all frames ahead of all flips, each group in the order it was
    // given.
    std::ranges::stable_sort(order, {}, [&given](std::size_t i) { return given[i].at; });
    for (const std::size_t i : order) {
        actions_.push_back(std::move(given[i]));
    }
}

void Schedule::Start(Time zero) {
    // Later calls change nothing, so every time stays counted from the first start.
    if (!zero_) {
        zero_ = zero;
    }
}

std::optional<Time> Schedule::NextDue() const {
    if (!zero_ || next_ == actions_.size()) {
        return std::nullopt;
    }
    return *zero_ + actions_[next_].at;
}

std::vector<TimedAction> Schedule::TakeDue(Time now) {
    std::vector<TimedAction> due;
    for (auto when = NextDue(); when && *when <= now; when = NextDue()) {
        due.push_back({*when, std::move(actions_[next_].what)});
        ++next_;
    }
    return due;
}

} // namespace sim
