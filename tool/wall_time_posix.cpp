/*
 * Reads the system clock in microseconds and takes that second's local UTC offset from
 * localtime_r's tm_gmtoff.
 */
#include "tool/wall_time.h"

#include <time.h>

namespace tool {

WallTime LocalNow() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
    const time_t seconds = static_cast<time_t>(us / 1'000'000);
    tm local{};
    localtime_r(&seconds, &local);
    return {us, static_cast<int>(local.tm_gmtoff / 60)};
}

} // namespace tool
