/*
 * Formats a module's exchange counts as JSON and gives a channel's published state. It also keeps
 * a bounded window of round trips for the statistics.
 */
#include "gateway/module_state.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace gateway {
namespace {

// Enough round trips for a steady median, few enough to sort once a second.
constexpr std::size_t kRoundTripsKept = 1000;

std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

} // namespace

// An exchange of 3 attempts adds 2 retries; one with no round trip counts as lost and adds no
// sample.
void Stats::Add(int attempts, std::optional<double> round_trip_ms) {
    ++exchanges;
    retries += attempts > 1 ? static_cast<std::uint64_t>(attempts - 1) : 0;
    if (!round_trip_ms) {
        ++lost;
        return;
    }
    ++answered;
    round_trips_ms.push_back(*round_trip_ms);
    // The oldest sample drops once the window passes kRoundTripsKept.
    if (round_trips_ms.size() > kRoundTripsKept) {
        round_trips_ms.pop_front();
    }
}

std::string Stats::Json() const {
    std::string json = "{\"exchanges\":" + std::to_string(exchanges) +
                       ",\"answered\":" + std::to_string(answered) +
                       ",\"retries\":" + std::to_string(retries) +
                       ",\"lost\":" + std::to_string(lost) + ",\"round_trip_ms\":";
    if (round_trips_ms.empty()) {
        return json + "null}";
    }
    std::vector<double> sorted(round_trips_ms.begin(), round_trips_ms.end());
    std::ranges::sort(sorted);
    // The median takes the upper middle: with 4 samples it is the third smallest.
    return json + "{\"min\":" + Ms(sorted.front()) +
           ",\"median\":" + Ms(sorted[sorted.size() / 2]) + ",\"max\":" + Ms(sorted.back()) + "}}";
}

std::string ModuleState::StateText(int channel) const {
    // An unknown channel reads "None" whatever its stored state bit holds.
    if ((known & Bit(channel)) == 0) {
        return "None";
    }
    return (states & Bit(channel)) != 0 ? "ON" : "OFF";
}

} // namespace gateway
