#pragma once
// The command line of relay-bus-monitor.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace monitor {

struct Options {
    std::optional<int> com;  // COM<N>: listen to that port
    std::string input;       // otherwise a record, a raw byte file or "-" (standard input)
    unsigned baud = 9600;    // --baud RATE
    bool baud_given = false; // a record names its own rate unless --baud is given
    bool baud_auto = false;  // --baud auto: the rate searched for on a live port
    bool json = false;       // --json
    std::string record;      // --record FILE; empty: none
    bool list_ports = false; // --list-ports
    bool help = false;       // --help
};

struct ParsedOptions {
    std::optional<Options> options; // nullopt: `error` says why
    std::string error;
};

// The arguments after the program name, UTF-8.
ParsedOptions ParseOptions(std::span<const std::string_view> args);

extern const char* const kUsage;

} // namespace monitor
