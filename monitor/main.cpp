// relay-bus-monitor: every frame on the line, decoded, timed and counted. It listens without
// ever writing; see monitor/options.cpp for its command line.

#include "monitor/main.h"

#include "monitor/clock.h"
#include "monitor/options.h"
#include "monitor/output.h"
#include "monitor/run.h"
#include "monitor/stop_request.h"
#include "serial/library_loader.h"
#include "serial/pcomm_binding.h"
#include "serial/port_map_source.h"

#include <string_view>

namespace monitor {

// Bad options print the reason and the usage to the error stream and end with exit code 2, before
// any serial library or clock is set up.
int Main(const std::vector<std::string>& args) {
    StreamOutput output(StandardOutput(), StandardError(), kLineEnd);
    const std::vector<std::string_view> views(args.begin(), args.end());
    const ParsedOptions parsed = ParseOptions(views);
    if (!parsed.options) {
        output.Error("relay-bus-monitor: " + parsed.error);
        output.Error("usage: relay-bus-monitor COM<N> [--baud RATE] [--json] [--record FILE]");
        output.Error("       relay-bus-monitor FILE|- [--baud RATE] [--json] [--record FILE]");
        output.Error("       relay-bus-monitor --list-ports | --help");
        return 2;
    }
    // Messages from the serial library binding reach the error stream with the program's name in
    // front.
    serial::PcommBinding pcomm(
        serial::SystemLibraryLoader(), serial::LibraryCandidates(serial::ProgramFolder()),
        [&output](const std::string& message) { output.Error("relay-bus-monitor: " + message); });
    SystemClock clock;
    // Stop requests are caught before Run starts; StopRequested and StandardInput are handed over
    // as functions for Run to call.
    CatchStopRequests();
    System system{output, clock, pcomm, serial::SystemPortMap(), StopRequested, StandardInput};
    return Run(*parsed.options, system);
}

} // namespace monitor
