/*
 * Counts SIGINT and SIGTERM in a signal handler for the program to poll; Stopped has nothing to
 * wait for here.
 */
#include "tool/stop_request.h"

#include <signal.h>

namespace tool {
namespace {

constexpr sig_atomic_t kMostCounted = 100;
volatile sig_atomic_t stop_requests = 0;

void OnStop(int) {
    // The cap keeps repeated signals from overflowing the counter.
    if (stop_requests < kMostCounted) {
        stop_requests = stop_requests + 1;
    }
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
    return stop_requests != 0;
}

int StopRequests() {
    return stop_requests;
}

void Stopped() {}

} // namespace tool
