/*
 * Reads the steady clock and the wall clock together for each instant, and pauses the calling
 * thread for real.
 */
#include "tool/clock.h"

#include <thread>

namespace tool {

Instant SystemClock::Now() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::microseconds>(since), LocalNow()};
}

void SystemClock::Sleep(std::chrono::microseconds pause) {
    std::this_thread::sleep_for(pause);
}

} // namespace tool
