#pragma once
// compare: the site against its plan, sending reads only, each where the plan says the device
// listens once commissioned. A switch's key map is read with Read Settings and compared key by
// key; a module is looked for with the standard read of its control registers, and its enables
// and states are shown when it answers.

#include "line/result.h"
#include "line/step.h"
#include "plan/site_plan.h"

#include <string>
#include <vector>

namespace ctl {

struct Verdict {
    enum class Kind {
        Same,
        Different, // a switch's keys: which, plan against site
        NotFound,
        Otherwise, // an answer of another layout than ours: its bytes, never taken as the same
    };
    std::string device;
    Kind kind = Kind::NotFound;
    std::string details;
};

struct VerdictNames {
    const char* text; // "answered otherwise"
    const char* json; // "otherwise"
};
VerdictNames NamesOf(Verdict::Kind kind);

// One read per device: the plan's modules, then its switches.
std::vector<line::Step> CompareSteps(const plan::Site& site);

// A verdict per device from the results of CompareSteps, in its order; a device whose read was
// never sent (the run was stopped) is not found.
std::vector<Verdict> CompareVerdicts(const plan::Site& site,
                                     const std::vector<line::Result>& results);

} // namespace ctl
