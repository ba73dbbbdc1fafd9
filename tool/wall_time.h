#pragma once
// The computer's clock as the monitor shows it: local time with milliseconds and the offset
// from UTC that held where and when the read was made.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tool {

struct WallTime {
    std::int64_t unix_us = 0;   // microseconds since 1970-01-01 00:00 UTC
    int utc_offset_minutes = 0; // local time = UTC + this
    bool operator==(const WallTime&) const = default;
};

// Now, with this machine's offset from UTC at this moment.
WallTime LocalNow();

// "14:27:03.512"
std::string ClockText(const WallTime& time);

// "2026-12-11T14:27:03.512+01:00" (ISO 8601, local time with its offset)
std::string IsoText(const WallTime& time);

// Reads IsoText's form back, with 0 to 6 digits after the seconds and "Z" for UTC; nullopt for
// anything else.
std::optional<WallTime> ParseIsoText(std::string_view text);

} // namespace tool
