#pragma once
// relay-ctl's command line: what to do, where, and how to report it.

#include "ctl/commands.h"
#include "line/exchange.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

enum class Action {
    Frames, // one subcommand's frames, or a walk
    Scan,
    Check,
    Apply,
    Compare,
    Capture,
};

struct Invocation {
    Action action = Action::Frames;
    std::string subcommand; // as typed: "power-on"
    std::string port;       // "COM3"; empty when none was given
    int com = 0;
    unsigned baud = 9600;
    bool baud_given = false;
    std::chrono::milliseconds margin = line::kDefaultMargin; // --timeout
    int retries = 2;
    bool retries_given = false;
    bool json = false;
    std::string report; // --report FILE
    bool dry_run = false;
    bool line_echo = false;
    std::vector<line::Step> steps;          // Frames
    std::optional<line::Step> when_stopped; // a walk's all off, sent when it is stopped
    ScanRange scan;                         // Scan, Capture
    std::string plan;                       // Check, Apply, Compare
    std::vector<std::string> only;          // Apply: the devices named
    std::string out;                        // Capture: the plan written
    bool force = false;                     // Capture: an existing plan written over
};

struct ParsedCommandLine {
    std::optional<Invocation> invocation;
    int status = 0;   // without an invocation: 0 for --help, 2 for a bad command line
    std::string text; // the help, or what is wrong
};

// The arguments after the program name, UTF-8.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

} // namespace ctl
