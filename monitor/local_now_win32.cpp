#include "monitor/wall_time.h"

#include <time.h>

namespace monitor {

WallTime LocalNow() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
    const time_t seconds = static_cast<time_t>(us / 1'000'000);
    // The local time of day read as if it were UTC, less the real UTC: the offset, summer time
    // included.
    tm local{};
    localtime_s(&local, &seconds);
    const time_t as_utc = _mkgmtime(&local);
    return {us, static_cast<int>((as_utc - seconds) / 60)};
}

} // namespace monitor
