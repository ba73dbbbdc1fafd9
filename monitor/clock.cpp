/*
 * The real clock: Now reads local time, and Sleep blocks the calling thread.
 */
#include "monitor/clock.h"

#include <thread>

namespace monitor {

void SystemClock::Sleep(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
}

} // namespace monitor
