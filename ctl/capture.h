#pragma once
// capture: a plan of what a scan found, a backup of a site nobody documented and a starting point
// for its plan. Each switch comes with the key map its Read Settings answer carried, each module
// with its address and rate; what cannot be read back (a module's power-on channels, scenes and
// input mode) is said in a comment. `check` accepts the plan and `apply` restores the key maps.

#include "ctl/commands.h"
#include "line/result.h"
#include "line/step.h"
#include "tool/wall_time.h"

#include <optional>
#include <string>
#include <vector>

namespace ctl {

struct CaptureContext {
    std::string port; // "COM90"
    unsigned baud = 9600;
    ScanRange range;
    tool::WallTime when;
};

// The plan's text; nothing when no device answered. `results` belong to `steps` (ScanSteps), in
// order; a device found twice (at two rates) is taken where it was found first.
std::optional<std::string> CapturedPlan(const CaptureContext& context,
                                        const std::vector<line::Step>& steps,
                                        const std::vector<line::Result>& results);

} // namespace ctl
