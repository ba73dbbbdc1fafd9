/*
 * Reads a site plan and turns its modules, then its switches, into DeviceSpecs at each one's
 * address and plan rate, passing each plan error on as text. When the plan yields no site, only
 * the errors are returned.
 */
#include "sim/plan_devices.h"

#include "plan/plan_file.h"

namespace sim {

PlanDevices ReadPlanDevices(const std::string& path) {
    const plan::PlanRead read = plan::ReadPlanFile(path);
    PlanDevices result;
    for (const plan::PlanError& error : read.errors) {
        result.errors.push_back(plan::ErrorText(path, error));
    }
    if (!read.site) {
        return result;
    }
    for (const plan::Module& m : read.site->modules) {
        result.devices.push_back({DeviceKind::Module, static_cast<Byte>(m.address), m.baud});
    }
    for (const plan::Switch& s : read.site->switches) {
        result.devices.push_back({DeviceKind::Switch, static_cast<Byte>(s.address), s.baud});
    }
    return result;
}

} // namespace sim
