/*
 * Builds the line::Step lists relay-ctl runs: single sends, a module's channel walk, scans and a
 * whole site plan. Each builder pairs a frame from the relay, wall_switch or bus builders with a
 * display name, a command label, a rate and a device kind. It returns the steps in the exact order
 * they are to be sent, and nothing here touches the port. Names come from ModuleName and
 * SwitchName, so a label, when given, leads and the bus address follows in parentheses.
 */
#include "ctl/commands.h"

#include "bus/message.h"
#include "bus/words.h"
#include "frame/device_baud_rates.h"
#include "plan/values.h"
#include "relay/relay_frames.h"
#include "switch/switch_frames.h"

#include <algorithm>
#include <string>

namespace ctl {
namespace {

// All 16 bits set. Every walk control frame passes this as its enables, so each step enables every
// channel and only the state mask decides which one is on.
constexpr std::uint16_t kAllChannels = 0xFFFF;

// The registers a module's control frame writes: enables, states, 0x00C9.
constexpr std::uint16_t kControlRegister = 0x001F;
constexpr std::uint16_t kControlRegisters = 3;

// An empty label gives the bare name. Otherwise the label leads: "kitchen" and "module 3" give
// "kitchen (module 3)".
std::string Named(std::string_view label, const std::string& name) {
    return label.empty() ? name : std::string(label) + " (" + name + ")";
}

// Copies each planned key's module and channel, narrowed to bytes, into the same index of the key
// map. Any entries past the plan's keys keep the value map{} gave them.
wall_switch::KeyMap KeyMapOf(const plan::Keys& keys) {
    wall_switch::KeyMap map{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        map[k] = {Byte(keys[k].module), Byte(keys[k].channel)};
    }
    return map;
}

} // namespace

// A plain narrowing cast with no check: only the low 8 bits survive, so callers pass values
// already validated.
frame::Byte Byte(int value) {
    return static_cast<frame::Byte>(value);
}

// std::get throws std::bad_variant_access when ReadDeviceBaud gives back anything but an int, so
// the rate must be one of the devices' rates.
frame::Byte BaudIndex(unsigned rate) {
    return Byte(std::get<int>(plan::ReadDeviceBaud(rate)));
}

std::string ModuleName(int address, std::string_view label) {
    return Named(label, bus::ModuleName(address));
}

std::string SwitchName(int address, std::string_view label) {
    return Named(label, bus::SwitchName(address));
}

// The target is read off the first byte: no bytes give "nobody", 0 gives "every device", and {5,
// 3, ...} gives "address 5". No rate or kind is set here.
line::Step SendStep(frame::Frame bytes) {
    const bool broadcast = !bytes.empty() && bytes[0] == 0;
    const std::string device = bytes.empty() ? "nobody"
                               : broadcast   ? "every device"
                                             : "address " + std::to_string(bytes[0]);
    return {device, "send", std::move(bytes)};
}

// Channels run from 1 to plan::kChannels, and channel n sets only bit n-1 of the state mask, so
// channel 3 sends 0x0004. Each of these steps carries the dwell, and the all-off step closes the
// list.
std::vector<line::Step> WalkSteps(int address, std::chrono::milliseconds dwell) {
    const std::string device = ModuleName(address);
    std::vector<line::Step> steps;
    for (int channel = 1; channel <= plan::kChannels; ++channel) {
        const auto on = static_cast<std::uint16_t>(1u << (channel - 1));
        steps.push_back({.device = device,
                         .command = "walk: channel " + std::to_string(channel) + " on",
                         .bytes = relay::BuildControlFrame(Byte(address), kAllChannels, on),
                         .dwell = dwell,
                         .kind = line::Kind::Module});
    }
    steps.push_back(WalkOffStep(address));
    return steps;
}

// Sent with every enable set and a zero state mask, so every channel ends off wherever the walk
// stopped. It carries no dwell.
line::Step WalkOffStep(int address) {
    return {.device = ModuleName(address),
            .command = "walk: all off",
            .bytes = relay::BuildControlFrame(Byte(address), kAllChannels, 0),
            .kind = line::Kind::Module};
}

line::Step ReadSettingsStep(int address, std::string_view label, unsigned baud) {
    return {.device = SwitchName(address, label),
            .command = "read-settings",
            .bytes = wall_switch::BuildReadSettingsFrame(Byte(address)),
            .baud = baud,
            .kind = line::Kind::Switch};
}

// Reads kControlRegisters registers from kControlRegister with function 3. A read changes nothing
// on the module, which is why scans and compares use it.
line::Step ReadRegistersStep(int address, std::string_view label, unsigned baud) {
    return {.device = ModuleName(address, label),
            .command = "read registers",
            .bytes =
                bus::Encode(bus::ReadRequest{Byte(address), bus::function::kReadHoldingRegisters,
                                             kControlRegister, kControlRegisters}),
            .baud = baud,
            .kind = line::Kind::Module};
}

// Rate is the outer loop and address the inner, and at each address a switch read comes before a
// module read. Addresses 1 to 2 at 9600 and 19200, with both kinds, give 8 steps, all of 9600
// first. An empty rate list, or from above to, gives none.
std::vector<line::Step> ScanSteps(const ScanRange& range) {
    std::vector<line::Step> steps;
    for (const unsigned baud : range.bauds) {
        for (int address = range.from; address <= range.to; ++address) {
            if (range.switches) {
                steps.push_back(ReadSettingsStep(address, {}, baud));
            }
            if (range.modules) {
                steps.push_back(ReadRegistersStep(address, {}, baud));
            }
        }
    }
    return steps;
}

// Each device's steps all go out at its planned rate (module.baud or wall.baud), so a set-baud
// step is put last. Any frame after it at that rate could no longer reach the device.
std::vector<line::Step> ApplySteps(const plan::Site& site) {
    std::vector<line::Step> steps;
    for (const plan::Module& module : site.modules) {
        const std::string device = ModuleName(module.address, module.label);
        const frame::Byte address = Byte(module.address);
        const auto add = [&](const char* command, frame::Frame bytes) {
            steps.push_back({.device = device,
                             .command = command,
                             .bytes = std::move(bytes),
                             .baud = module.baud,
                             .kind = line::Kind::Module});
        };
        // Each setting is sent only when the plan gives it, so a module with none of them adds no
        // steps.
        if (module.power_on) {
            add("power-on", relay::BuildPowerOnStatusFrame(address, *module.power_on));
        }
        for (const plan::Scene& scene : module.scenes) {
            add("set-scene",
                relay::BuildSetSceneFrame(address, Byte(scene.number), scene.enabled, scene.on));
        }
        if (module.input) {
            add("set-input", relay::BuildSetInputFrame(address, Byte(*module.input)));
        }
        if (module.new_baud) {
            add("set-baud", relay::BuildSetBaudFrame(address, BaudIndex(*module.new_baud)));
        }
    }
    for (const plan::Switch& wall : site.switches) {
        const std::string device = SwitchName(wall.address, wall.label);
        const frame::Byte address = Byte(wall.address);
        const auto add = [&](const char* command, frame::Frame bytes) {
            steps.push_back({.device = device,
                             .command = command,
                             .bytes = std::move(bytes),
                             .baud = wall.baud,
                             .kind = line::Kind::Switch});
        };
        // Enter Settings, Write Settings and Exit Setup are sent together or not at all, and only
        // when the plan gives a key map.
        if (wall.keys) {
            add("enter-settings", wall_switch::BuildEnterSettingsFrame(address));
            add("write-settings",
                wall_switch::BuildWriteSettingsFrame(address, KeyMapOf(*wall.keys)));
            add("exit-setup", wall_switch::BuildExitSetupFrame(address));
        }
        if (wall.new_baud) {
            add("switch-set-baud",
                wall_switch::BuildSetBaudFrame(address, BaudIndex(*wall.new_baud)));
        }
    }
    // A broadcast reaches only the modules listening at its rate: it goes out once at each
    // rate a module of the plan listens at by then.
    if (site.trigger_scene) {
        // Collects the distinct commissioned rates in first-seen module order. Modules at 9600,
        // 19200 and 9600 give {9600, 19200}, so two broadcasts.
        std::vector<unsigned> rates;
        for (const plan::Module& module : site.modules) {
            if (std::ranges::find(rates, plan::CommissionedBaud(module)) == rates.end()) {
                rates.push_back(plan::CommissionedBaud(module));
            }
        }
        // A plan with no modules still triggers once, at the site's rate.
        if (rates.empty()) {
            rates.push_back(site.baud);
        }
        for (const unsigned rate : rates) {
            // Only a rate other than the site's is named in the command. With the site at 9600,
            // the second broadcast above reads "trigger-scene at 19200 baud".
            const std::string at = rate == site.baud ? "" : " at " + std::to_string(rate) + " baud";
            steps.push_back({.device = std::string(kEveryModule),
                             .command = "trigger-scene" + at,
                             .bytes = relay::BuildTriggerSceneFrame(Byte(*site.trigger_scene)),
                             .baud = rate,
                             .kind = line::Kind::Module});
        }
    }
    return steps;
}

} // namespace ctl
