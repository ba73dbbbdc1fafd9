#pragma once
// The devices of a site plan, as the simulator runs them to rehearse the site: each module and
// switch as it is found before anything is set, at its address and its current rate. What the
// plan would set on them (scenes, keys, new rates...) is for relay-ctl to send.

#include "sim/bus.h"

#include <string>
#include <vector>

namespace sim {

struct PlanDevices {
    std::vector<DeviceSpec> devices; // empty when there are errors
    std::vector<std::string> errors; // "site.toml:12:5: what", one per error of the plan
};

PlanDevices ReadPlanDevices(const std::string& path);

} // namespace sim
