#pragma once
// What relay-ctl sends: the steps of each subcommand, of a commissioning walk, of a scan and of
// a site plan, built with the console's own frame builders.

#include "line/step.h"
#include "plan/site_plan.h"
#include "plan/values.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ctl {

// An address, scene or channel already checked, as the byte a frame carries.
frame::Byte Byte(int value);
// The index a set baud sends for a rate of the devices' lists (checked by plan::ReadDeviceBaud).
frame::Byte BaudIndex(unsigned rate);

// "module 3", or "kitchen (module 3)" with a label.
std::string ModuleName(int address, std::string_view label = {});
std::string SwitchName(int address, std::string_view label = {});
inline constexpr std::string_view kEveryModule = "every module";
inline constexpr std::string_view kEverySwitch = "every switch";

// A frame given as bytes (send), named after its address.
line::Step SendStep(frame::Frame bytes);

// A module's commissioning run: all channels enabled, each switched on alone in turn and left
// so for `dwell`, then all off (WalkOffStep).
std::vector<line::Step> WalkSteps(int address, std::chrono::milliseconds dwell);
// Every channel of the module off: a walk's last step, and what a stopped walk still sends.
line::Step WalkOffStep(int address);

// The reads that find a device: Read Settings for a switch; for a module, a standard read of
// registers 0x001F to 0x0021 (function 3), its enables, states and 0x00C9. Only the module's own
// commands would be sure to reach it, and each of them changes something, so a module that
// ignores standard reads is not found.
line::Step ReadSettingsStep(int address, std::string_view label, unsigned baud);
line::Step ReadRegistersStep(int address, std::string_view label, unsigned baud);

// Which devices a scan looks for, where, and at which rates.
struct ScanRange {
    int from = 1;
    int to = plan::kMaxAddress;
    std::vector<unsigned> bauds{9600};
    bool modules = true;
    bool switches = true;
};
// Per rate and address, the reads above.
std::vector<line::Step> ScanSteps(const ScanRange& range);

// A site plan, in this order: each module (power-on channels, scenes in number order, input
// mode, then its new rate), each switch (Enter Settings, Write Settings, Exit Setup, then its
// new rate), then the scene to trigger on every module, once at each rate the plan's modules
// listen at by then. Set module-id and Set ID never: a device is readdressed by hand, alone on
// the line.
std::vector<line::Step> ApplySteps(const plan::Site& site);

} // namespace ctl
