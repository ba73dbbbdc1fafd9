// Reading and checking a site plan on any text: a plan, or errors each with a line and column
// inside the text; never both, never neither. A plan read holds only what the console can send:
// addresses 1 to 247, each once per kind, scenes 1 to 50 in order and each once, the devices'
// rates, keys on module channels 1 to 16 or scenes 1 to 50; and only what the gateway can act
// on: a broker it can reach, topic words, bounded numbers, interlocks and pulses on channels in
// use.

#include "frame/device_baud_rates.h"
#include "fuzz/fuzz_check.h"
#include "plan/plan_file.h"
#include "plan/values.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace {

bool DeviceRate(unsigned rate) {
    return std::any_of(frame::kDeviceBaudRates.begin(), frame::kDeviceBaudRates.end(),
                       [rate](const char* known) { return std::to_string(rate) == known; });
}

bool TopicLevel(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-';
    });
}

// 0 (off), or from 100 ms to a day.
bool Period(std::uint32_t ms) {
    return ms == 0 || (ms >= 100 && ms <= 86'400'000);
}

bool InUse(const plan::Module& module, int channel) {
    return channel >= 1 && channel <= 16 && (module.channels >> (channel - 1) & 1u) != 0;
}

void CheckGateway(const plan::Gateway& gateway) {
    FUZZ_CHECK(std::holds_alternative<plan::Broker>(plan::ReadBroker(gateway.broker)));
    std::string_view prefix = gateway.prefix;
    for (std::size_t slash = prefix.find('/'); slash != std::string_view::npos;
         slash = prefix.find('/')) {
        FUZZ_CHECK(TopicLevel(prefix.substr(0, slash)));
        prefix.remove_prefix(slash + 1);
    }
    FUZZ_CHECK(TopicLevel(prefix));
    FUZZ_CHECK(gateway.name.empty() || TopicLevel(gateway.name));
    FUZZ_CHECK(gateway.retries >= 0 && gateway.retries <= 100);
    FUZZ_CHECK(gateway.timeout_ms >= 1 && gateway.timeout_ms <= 600'000);
    FUZZ_CHECK(gateway.offline_after >= 1 && gateway.offline_after <= 1000);
    FUZZ_CHECK(gateway.command_ttl_ms >= 100 && gateway.command_ttl_ms <= 86'400'000);
    FUZZ_CHECK(Period(gateway.read_back_ms));
}

// What relay-gateway does with a module: only with channels in use, and never what it cannot.
void CheckGatewayKeys(const plan::Module& module) {
    FUZZ_CHECK(module.channels != 0);
    FUZZ_CHECK(module.StartPolicy() != plan::Start::PowerOn || module.power_on);
    for (const auto& [a, b] : module.interlocks) {
        FUZZ_CHECK(a != b && InUse(module, a) && InUse(module, b));
    }
    for (const auto& [channel, ms] : module.pulse_ms) {
        FUZZ_CHECK(InUse(module, channel) && ms >= 1 && ms <= 86'400'000);
    }
    FUZZ_CHECK(!module.read_back_ms || Period(*module.read_back_ms));
}

void CheckSite(const plan::Site& site) {
    // A COM port by its number, or a device path the port map numbers once it is opened.
    FUZZ_CHECK((site.com >= 1 && site.port == "COM" + std::to_string(site.com)) ||
               (site.com == 0 && plan::IsDevicePath(site.port)));
    CheckGateway(site.gateway);
    FUZZ_CHECK(DeviceRate(site.baud));
    FUZZ_CHECK(!site.trigger_scene || (*site.trigger_scene >= 1 && *site.trigger_scene <= 50));
    FUZZ_CHECK(!site.modules.empty() || !site.switches.empty());
    std::set<int> addresses;
    for (const plan::Module& module : site.modules) {
        FUZZ_CHECK(module.address >= 1 && module.address <= 247);
        FUZZ_CHECK(addresses.insert(module.address).second);
        FUZZ_CHECK(DeviceRate(module.baud) && (!module.new_baud || DeviceRate(*module.new_baud)));
        FUZZ_CHECK(!module.input || (*module.input >= 0 && *module.input <= 2));
        CheckGatewayKeys(module);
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
