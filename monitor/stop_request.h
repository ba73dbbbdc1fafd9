#pragma once
// Ctrl-C (and, on Linux, SIGTERM) asks the monitor to stop: it finishes what it heard and writes
// the counts.

namespace monitor {

void CatchStopRequests();
bool StopRequested();

} // namespace monitor
