#pragma once
// --baud auto: the devices' five rates tried in turn on a live port, each until two frames
// with good CRCs have come and outnumber what came damaged, or until kListenPerRate has passed
// (on a quiet line, the whole time at each rate). The first rate that passes is kept, with the
// reads made at it, so that what it heard is not lost.

#include "tool/clock.h"
#include "tool/output.h"
#include "tool/port.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace monitor {

inline constexpr std::chrono::seconds kListenPerRate{2};

struct TimedRead {
    tool::Instant time;
    std::vector<std::uint8_t> bytes;
};

struct RateFound {
    unsigned baud = 0;
    std::vector<TimedRead> reads; // made at that rate, to be heard again
};

// Nothing when no rate passed, or when the port failed (`failure` then holds its code) or
// `stop_requested` said so.
std::optional<RateFound> SearchRate(tool::Port& port, tool::Clock& clock, tool::Output& output,
                                    const std::function<bool()>& stop_requested, int& failure);

} // namespace monitor
