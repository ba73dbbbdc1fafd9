#include "ctl/commands.h"

#include "bus/message.h"
#include "frame/device_baud_rates.h"
#include "plan/values.h"
#include "relay/relay_frames.h"
#include "switch/switch_frames.h"

#include <string>

namespace ctl {
namespace {

constexpr std::uint16_t kAllChannels = 0xFFFF;

// The registers a module's control frame writes: enables, states, 0x00C9.
constexpr std::uint16_t kControlRegister = 0x001F;
constexpr std::uint16_t kControlRegisters = 3;

frame::Byte Byte(int value) {
    return static_cast<frame::Byte>(value);
}

std::string Named(std::string_view label, const std::string& name) {
    return label.empty() ? name : std::string(label) + " (" + name + ")";
}

frame::Byte BaudIndex(unsigned rate) {
    return Byte(std::get<int>(plan::ReadDeviceBaud(rate)));
}

wall_switch::KeyMap KeyMapOf(const plan::Keys& keys) {
    wall_switch::KeyMap map{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        map[k] = {Byte(keys[k].module), Byte(keys[k].channel)};
    }
    return map;
}

} // namespace

std::string ModuleName(int address, std::string_view label) {
    return Named(label, "module " + std::to_string(address));
}

std::string SwitchName(int address, std::string_view label) {
    return Named(label, "switch " + std::to_string(address));
}

Step SendStep(frame::Frame bytes) {
    const bool broadcast = !bytes.empty() && bytes[0] == 0;
    const std::string device = bytes.empty() ? "nobody"
                               : broadcast   ? "every device"
                                             : "address " + std::to_string(bytes[0]);
    return {device, "send", std::move(bytes), broadcast ? Expect::Broadcast : Expect::Answer};
}

std::vector<Step> WalkSteps(int address, std::chrono::milliseconds dwell) {
    const std::string device = ModuleName(address);
    std::vector<Step> steps;
    for (int channel = 1; channel <= plan::kChannels; ++channel) {
        const auto on = static_cast<std::uint16_t>(1u << (channel - 1));
        steps.push_back({device, "walk: channel " + std::to_string(channel) + " on",
                         relay::BuildControlFrame(Byte(address), kAllChannels, on)});
        steps.back().dwell = dwell;
    }
    steps.push_back(
        {device, "walk: all off", relay::BuildControlFrame(Byte(address), kAllChannels, 0)});
    return steps;
}

std::vector<Step> ScanSteps(const ScanRange& range) {
    std::vector<Step> steps;
    for (const unsigned baud : range.bauds) {
        for (int address = range.from; address <= range.to; ++address) {
            if (range.switches) {
                steps.push_back({SwitchName(address), "read-settings",
                                 wall_switch::BuildReadSettingsFrame(Byte(address)), Expect::Answer,
                                 baud});
            }
            if (range.modules) {
                steps.push_back({ModuleName(address), "read registers",
                                 bus::Encode(bus::ReadRequest{Byte(address),
                                                              bus::function::kReadHoldingRegisters,
                                                              kControlRegister, kControlRegisters}),
                                 Expect::Answer, baud});
            }
        }
    }
    return steps;
}

std::vector<Step> ApplySteps(const plan::Site& site) {
    std::vector<Step> steps;
    for (const plan::Module& module : site.modules) {
        const std::string device = ModuleName(module.address, module.label);
        const frame::Byte address = Byte(module.address);
        const auto add = [&](const char* command, frame::Frame bytes, Expect expect) {
            steps.push_back({device, command, std::move(bytes), expect, module.baud});
        };
        if (module.power_on) {
            add("power-on", relay::BuildPowerOnStatusFrame(address, *module.power_on),
                Expect::Answer);
        }
        for (const plan::Scene& scene : module.scenes) {
            add("set-scene",
                relay::BuildSetSceneFrame(address, Byte(scene.number), scene.enabled, scene.on),
                Expect::Answer);
        }
        if (module.input) {
            add("set-input", relay::BuildSetInputFrame(address, Byte(*module.input)),
                Expect::Answer);
        }
        if (module.new_baud) {
            add("set-baud", relay::BuildSetBaudFrame(address, BaudIndex(*module.new_baud)),
                Expect::RateChange);
        }
    }
    for (const plan::Switch& wall : site.switches) {
        const std::string device = SwitchName(wall.address, wall.label);
        const frame::Byte address = Byte(wall.address);
        const auto add = [&](const char* command, frame::Frame bytes, Expect expect) {
            steps.push_back({device, command, std::move(bytes), expect, wall.baud});
        };
        if (wall.keys) {
            add("enter-settings", wall_switch::BuildEnterSettingsFrame(address), Expect::Answer);
            add("write-settings",
                wall_switch::BuildWriteSettingsFrame(address, KeyMapOf(*wall.keys)),
                Expect::Answer);
            add("exit-setup", wall_switch::BuildExitSetupFrame(address), Expect::Answer);
        }
        if (wall.new_baud) {
            add("switch-set-baud",
                wall_switch::BuildSetBaudFrame(address, BaudIndex(*wall.new_baud)),
                Expect::RateChange);
        }
    }
    if (site.trigger_scene) {
        steps.push_back({std::string(kEveryModule), "trigger-scene",
                         relay::BuildTriggerSceneFrame(Byte(*site.trigger_scene)),
                         Expect::Broadcast});
    }
    return steps;
}

} // namespace ctl
