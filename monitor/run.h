#pragma once
// relay-bus-monitor from its command line to its exit status, over the parts of the machine it
// uses, which tests replace.

#include "monitor/input.h"
#include "monitor/options.h"
#include "serial/pcomm.h"
#include "serial/port_map_source.h"
#include "tool/clock.h"
#include "tool/output.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace monitor {

// How often the port is read, as the console does.
inline constexpr std::chrono::milliseconds kPollPeriod{10};
// The most one read takes from the port.
inline constexpr int kReadBuffer = 64 * 1024;

struct System {
    tool::Output& output;
    tool::Clock& clock;
    serial::Pcomm& pcomm;
    serial::PortMapSource& port_map;
    std::function<bool()> stop_requested; // Ctrl-C
    std::function<std::unique_ptr<ByteInput>()> standard_input;
};

// 0 when the input ended or the user stopped it; 1 when the port, a file or standard output
// failed; 2 for a command line it cannot follow. The port is never written to.
int Run(const Options& options, System& system);

// The program: its arguments (after the program name) as UTF-8, on this machine.
int Main(const std::vector<std::string>& args);

} // namespace monitor
