#pragma once
// The command line of relay-bus-sim.

#include "frame/frame.h"
#include "sim/bus.h"
#include "sim/schedule.h"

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
    std::optional<std::string> plan;           // --plan PLAN: its devices instead of those two
    std::vector<frame::Byte> silent;           // --silent LIST: devices that never answer
    unsigned drop_percent = 0;                 // --drop PERCENT: answers lost
    std::uint32_t seed = 1;                    // --seed N: the draw of --drop
    std::chrono::milliseconds answer_delay{0}; // --answer-delay MS
    bool paced = false;                        // --paced: bytes cross at the line's rate
    bool modbus_reads = false;                 // --modbus-reads
    bool rates = false;                        // --rates, and always with --plan
    bool quiet = false;                        // --quiet: no monitor lines
    bool tap = false;                          // --tap: a second port with a copy of the bus
    std::optional<std::string> foreign;        // --foreign FILE: another master's frames
    std::vector<ChannelFlip> flips;            // --flip ADDRESS:CHANNEL@MS, in the given order
    bool list_ports = false;                   // --list-ports
    bool help = false;                         // --help
};

struct ParsedOptions {
    std::optional<Options> options; // nullopt: `error` says why
    std::string error;
};

// The arguments after the program name. With --plan the devices are not known yet, so --silent
// and --flip are checked against them by SilentWithoutDevice and FlipWithoutModule once the
// plan has been read. The file of --foreign is read by ReadForeignFile.
ParsedOptions ParseOptions(std::span<const std::string_view> args);

// Why `silent` names an address where none of `devices` is; empty when every address has one.
std::string SilentWithoutDevice(std::span<const frame::Byte> silent,
                                std::span<const DeviceSpec> devices);

// Why a flip names an address where no module of `devices` is; empty when every one has one.
std::string FlipWithoutModule(std::span<const ChannelFlip> flips,
                              std::span<const DeviceSpec> devices);

extern const char* const kUsage;

} // namespace sim
