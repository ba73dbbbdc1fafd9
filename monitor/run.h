#pragma once
// relay-bus-monitor from its parsed command line to its exit status, over the parts of the
// machine it uses, which tests replace.

#include "monitor/byte_input.h"
#include "monitor/clock.h"
#include "monitor/options.h"
#include "monitor/output.h"
#include "serial/pcomm.h"
#include "serial/port_map_source.h"

#include <chrono>
#include <functional>
#include <memory>

namespace monitor {

// How often the port is read, as the console does.
inline constexpr std::chrono::milliseconds kPollPeriod{10};

struct System {
    Output& output;
    Clock& clock;
    serial::Pcomm& pcomm;
    serial::PortMapSource& port_map;
    std::function<bool()> stop_requested; // Ctrl-C
    std::function<std::unique_ptr<ByteInput>()> standard_input;
};

// 0 when the input ended or the user stopped it; 1 when the port or a file failed; the port is
// never written to.
int Run(const Options& options, System& system);

} // namespace monitor
