#include "monitor/stop_request.h"

#include <windows.h>

#include <atomic>

namespace monitor {
namespace {

std::atomic<bool> stop_requested{false};

// Runs on a thread of its own; the main loop sees the flag within one poll.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        stop_requested = true;
        return TRUE;
    }
    return FALSE;
}

} // namespace

void CatchStopRequests() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() {
    return stop_requested;
}

} // namespace monitor
