#pragma once
// The command line of relay-bus-sim.

#include "frame/frame.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Options {
    std::optional<int> com;                    // --com N; nullopt: first free from 90 up
    std::vector<frame::Byte> modules{1};       // --modules LIST, ascending, no repeats
    std::vector<frame::Byte> switches{1};      // --switches LIST or --switch ADDR
    std::vector<frame::Byte> silent;           // --silent LIST: devices that never answer
    unsigned drop_percent = 0;                 // --drop PERCENT: answers lost
    std::uint32_t seed = 1;                    // --seed N: the draw of --drop
    std::chrono::milliseconds answer_delay{0}; // --answer-delay MS
    bool paced = false;                        // --paced: bytes cross at the line's rate
    bool modbus_reads = false;                 // --modbus-reads
    bool rates = false;                        // --rates
    bool quiet = false;                        // --quiet: no monitor lines
    bool tap = false;                          // --tap: a second port with a copy of the bus
    bool list_ports = false;                   // --list-ports
    bool help = false;                         // --help
};

struct ParsedOptions {
    std::optional<Options> options; // nullopt: `error` says why
    std::string error;
};

// The arguments after the program name.
ParsedOptions ParseOptions(std::span<const std::string_view> args);

extern const char* const kUsage;

} // namespace sim
