#include "tool/wall_time.h"

#include <windows.h>

namespace tool {

namespace {

// 100-nanosecond ticks since 1601-01-01.
std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

std::int64_t Ticks(const SYSTEMTIME& time) {
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    return Ticks(file);
}

constexpr std::int64_t kUnixEpoch = 116'444'736'000'000'000; // 1970-01-01 in ticks
constexpr std::int64_t kTicksPerMinute = 600'000'000;

} // namespace

// From the system's clock and time zone rules: the same kernel32 calls in 32- and 64-bit
// builds, where the C runtime's time functions differ between its versions.
WallTime LocalNow() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FileTimeToSystemTime(&now, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local); // summer time included
    return {(Ticks(now) - kUnixEpoch) / 10,
            static_cast<int>((Ticks(local) - Ticks(utc)) / kTicksPerMinute)};
}

} // namespace tool
