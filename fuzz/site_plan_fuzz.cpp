// Reading and checking a site plan on any text: a plan, or errors each with a line and column
// inside the text; never both, never neither. A plan read holds only what the console can send:
// addresses 1 to 247, each once per kind, scenes 1 to 50 in order and each once, the devices'
// rates, keys on module channels 1 to 16 or scenes 1 to 50.

#include "frame/device_baud_rates.h"
#include "fuzz/fuzz_check.h"
#include "plan/plan_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace {

bool DeviceRate(unsigned rate) {
    return std::any_of(frame::kDeviceBaudRates.begin(), frame::kDeviceBaudRates.end(),
                       [rate](const char* known) { return std::to_string(rate) == known; });
}

void CheckSite(const plan::Site& site) {
    FUZZ_CHECK(site.com >= 1 && site.port == "COM" + std::to_string(site.com));
    FUZZ_CHECK(DeviceRate(site.baud));
    FUZZ_CHECK(!site.trigger_scene || (*site.trigger_scene >= 1 && *site.trigger_scene <= 50));
    FUZZ_CHECK(!site.modules.empty() || !site.switches.empty());
    std::set<int> addresses;
    for (const plan::Module& module : site.modules) {
        FUZZ_CHECK(module.address >= 1 && module.address <= 247);
        FUZZ_CHECK(addresses.insert(module.address).second);
        FUZZ_CHECK(DeviceRate(module.baud) && (!module.new_baud || DeviceRate(*module.new_baud)));
        FUZZ_CHECK(!module.input || (*module.input >= 0 && *module.input <= 2));
        for (std::size_t i = 0; i < module.scenes.size(); ++i) {
            FUZZ_CHECK(module.scenes[i].number >= 1 && module.scenes[i].number <= 50);
            FUZZ_CHECK(i == 0 || module.scenes[i - 1].number < module.scenes[i].number);
        }
    }
    addresses.clear();
    for (const plan::Switch& wall : site.switches) {
        FUZZ_CHECK(wall.address >= 1 && wall.address <= 247);
        FUZZ_CHECK(addresses.insert(wall.address).second);
        FUZZ_CHECK(DeviceRate(wall.baud) && (!wall.new_baud || DeviceRate(*wall.new_baud)));
        for (const plan::Key& key : wall.keys.value_or(plan::Keys{})) {
            FUZZ_CHECK(key.module >= 0 && key.module <= 247);
            FUZZ_CHECK(key.channel >= 0 && key.channel <= (key.module == 0 ? 50 : 16));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const plan::PlanRead read = plan::ReadPlan(text);
    FUZZ_CHECK(read.site.has_value() != !read.errors.empty());
    const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const plan::PlanError& error : read.errors) {
        FUZZ_CHECK(!error.what.empty());
        FUZZ_CHECK(error.place.line >= 1 && error.place.line <= lines);
        FUZZ_CHECK(error.place.column >= 1);
    }
    if (read.site) {
        CheckSite(*read.site);
    }
    return 0;
}
