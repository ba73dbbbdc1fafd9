#pragma once
// What the gateway knows of one module: each channel's state, known only from an answer the
// module gave (a control frame it confirmed, a read-back, another master's frame it answered),
// whether it is answering, and its counts. Our reading of the devices, as the simulator's: a
// control frame sets the module's enables and states to the frame's.

#include "plan/site_plan.h"
#include "plan/values.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace gateway {

struct Stats {
    std::uint64_t exchanges = 0;
    std::uint64_t answered = 0;
    std::uint64_t retries = 0;         // further attempts after a lost or damaged answer
    std::uint64_t lost = 0;            // exchanges that ended without an answer
    std::deque<double> round_trips_ms; // the latest, for the median

    void Add(int attempts, std::optional<double> round_trip_ms);
    // {"exchanges":12,"answered":11,"retries":2,"lost":1,"round_trip_ms":{"min":..}}
    std::string Json() const;
};

struct ModuleState {
    plan::Module plan;
    std::uint16_t states = 0;
    std::uint16_t known = 0;   // the channels whose state in `states` is confirmed
    bool online = true;        // commissioned, so answering until it stops
    int silent_in_row = 0;     // exchanges in a row without an answer
    bool answers_reads = true; // until it refuses a read-back
    Stats stats;
    bool stats_changed = true;
    std::chrono::steady_clock::time_point next_read_back{};

    // A channel's state as published: "ON", "OFF", "None" (unknown).
    std::string StateText(int channel) const;
    // The module confirmed `states` for `channels`.
    void Confirm(std::uint16_t channels, std::uint16_t confirmed) {
        states = static_cast<std::uint16_t>((states & ~channels) | (confirmed & channels));
        known |= channels;
    }
    void Forget(std::uint16_t channels) { known = static_cast<std::uint16_t>(known & ~channels); }
};

// The channel's bit: channel 1 is bit 0.
constexpr std::uint16_t Bit(int channel) {
    return static_cast<std::uint16_t>(1u << (channel - 1));
}

} // namespace gateway
