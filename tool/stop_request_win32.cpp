#include "tool/stop_request.h"

#include <windows.h>

#include <atomic>

namespace tool {
namespace {

// Windows gives a closing console's process five seconds before it ends it regardless.
constexpr DWORD kLastWordsWait = 4500;

std::atomic<int> stop_requests{0};

// Set by Stopped(); manual reset, so every waiting handler sees it.
HANDLE LastWordsWritten() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    return HandleConsoleEvent(event);
}

} // namespace

// Runs on a thread of its own; the main loop sees the flag within one poll.
int HandleConsoleEvent(unsigned long event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        ++stop_requests;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns: let the main loop write its last words first.
        ++stop_requests;
        WaitForSingleObject(LastWordsWritten(), kLastWordsWait);
        return TRUE;
    default:
        return FALSE;
    }
}

void CatchStopRequests() {
    LastWordsWritten();
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() {
    return stop_requests > 0;
}

int StopRequests() {
    return stop_requests;
}

void Stopped() {
    SetEvent(LastWordsWritten());
}

} // namespace tool
