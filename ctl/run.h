#pragma once
// relay-ctl from its command line to its exit status, over the parts of the machine it uses,
// which tests replace.

#include "ctl/options.h"
#include "serial/pcomm.h"
#include "serial/port_map_source.h"
#include "tool/clock.h"
#include "tool/output.h"

#include <functional>
#include <string>
#include <vector>

namespace ctl {

// Exit statuses.
inline constexpr int kAllAsExpected = 0;
inline constexpr int kNotAsExpected = 1; // a step went otherwise, or the run was stopped
inline constexpr int kBadRequest = 2;    // a bad command line or plan: nothing was sent
inline constexpr int kPortFailed = 3;    // the port could not be opened, or failed

struct System {
    tool::Output& output;
    tool::Clock& clock;
    serial::Pcomm& pcomm;
    serial::PortMapSource& port_map;
    std::function<int()> stop_requests; // how often Ctrl-C was pressed
};

int Run(const Invocation& invocation, System& system);

// The program: its arguments (after the program name) as UTF-8, on this machine.
int Main(const std::vector<std::string>& args);

} // namespace ctl
