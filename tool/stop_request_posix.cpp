#include "tool/stop_request.h"

#include <signal.h>

namespace tool {
namespace {

volatile sig_atomic_t stop_requested = 0;

void OnStop(int) {
    stop_requested = 1;
}

} // namespace

void CatchStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stop_requested != 0;
}

void Stopped() {}

} // namespace tool
