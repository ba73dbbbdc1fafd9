#include "sim/bus.h"

#include "bus/module_writes.h"
#include "bus/role.h"
#include "bus/words.h"
#include "sim/bytes_text.h"

#include <algorithm>

namespace sim {
namespace {

std::string ModuleName(Byte address) {
    return "module " + std::to_string(address);
}
std::string SwitchName(Byte address) {
    return "switch " + std::to_string(address);
}
std::string NoDevice(Byte address) {
    return "no device at address " + std::to_string(address);
}

bool IsAddress(Byte b) {
    return b >= 1 && b <= kMaxAddress;
}

// "baud 115200", or "baud index 9 unknown, ignored" when the index names nothing.
std::string SettingText(const std::string& what, const std::optional<std::string>& name,
                        Byte index) {
    return what + " " + (name ? *name : "index " + std::to_string(index) + " unknown, ignored");
}

std::uint16_t PayloadWord(const Command& c) {
    return static_cast<std::uint16_t>((c.payload[0] << 8) | c.payload[1]);
}

} // namespace

Bus::Bus(std::span<const Byte> module_addresses, Byte switch_address) {
    for (const Byte address : module_addresses) {
        modules_.push_back(RelayModule{.address = address});
    }
    switch_.address = switch_address;
}

const RelayModule* Bus::FindModule(Byte address) const {
    const auto it = std::find_if(modules_.begin(), modules_.end(),
                                 [&](const RelayModule& m) { return m.address == address; });
    return it == modules_.end() ? nullptr : &*it;
}

std::optional<Bus::Addressed> Bus::Address(Byte address) {
    Addressed addressed;
    if (address == 0) {
        addressed.who = "all modules";
        for (RelayModule& m : modules_) {
            addressed.modules.push_back(&m);
        }
        return addressed;
    }
    for (RelayModule& m : modules_) {
        if (m.address == address) {
            return Addressed{{&m}, ModuleName(address)};
        }
    }
    return std::nullopt;
}

Reply Bus::Handle(const DecoderEvent& event) {
    if (const auto* dropped = std::get_if<bus::Dropped>(&event)) {
        const char* what = dropped->fault == bus::Fault::BadCrc       ? "bad CRC: "
                           : dropped->fault == bus::Fault::Incomplete ? "incomplete frame: "
                                                                      : "unknown bytes: ";
        return {{what + BytesText(dropped->bytes) + " (dropped)"}, {}};
    }
    const auto& decoded = std::get<bus::Decoded>(event);
    if (const auto* write = std::get_if<RegisterWrite>(&decoded.message)) {
        return HandleWrite(*write, decoded.bytes);
    }
    const auto* command = std::get_if<Command>(&decoded.message);
    if (command == nullptr || bus::RoleOf(*command) == bus::Role::Answer) {
        return {{"unknown frame: " + BytesText(decoded.bytes) + " (ignored)"}, {}};
    }
    return command->head == bus::Head::Relay ? HandleRelayCommand(*command, decoded.bytes)
                                             : HandleSwitchCommand(*command, decoded.bytes);
}

Reply Bus::HandleWrite(const RegisterWrite& w, const Frame& bytes) {
    Reply reply;
    if (!bus::IsControl(w) && !bus::IsSceneOperation(w) && !bus::IsTrigger(w)) {
        reply.lines.push_back("unknown frame: " + BytesText(bytes) + " (ignored)");
        return reply;
    }
    const auto addressed = Address(w.address);
    if (!addressed) {
        reply.lines.push_back(NoDevice(w.address));
        return reply;
    }
    const auto& [targets, who] = *addressed;

    bool accepted = true;
    if (bus::IsControl(w)) {
        for (RelayModule* m : targets) {
            m->enables = w.values[0];
            m->states = w.values[1];
        }
        reply.lines.push_back(who + ": " + bus::ChannelSummary(w.values[1], w.values[0]));
    } else if (bus::IsSceneOperation(w)) {
        const int scene = frame::HighByte(w.values[0]);
        const Byte operation = frame::LowByte(w.values[0]);
        const std::string scene_text = "scene " + std::to_string(scene);
        const Scene stored{w.values[1], w.values[2]};
        if (scene < 1 || scene > kSceneCount) {
            accepted = false;
            reply.lines.push_back(who + ": " + scene_text + " out of range 1-50, ignored");
        } else if (operation == bus::kSceneSet || operation == bus::kSceneClear) {
            for (RelayModule* m : targets) {
                m->scenes[scene - 1] = operation == bus::kSceneSet ? stored : Scene{};
            }
            reply.lines.push_back(
                who + ": " + scene_text +
                (operation == bus::kSceneSet
                     ? " set (" + bus::ChannelSummary(stored.states, stored.enables) + ")"
                     : " cleared"));
        } else if (operation == bus::kSceneDelete) {
            for (RelayModule* m : targets) {
                m->scenes[scene - 1].reset();
            }
            reply.lines.push_back(who + ": " + scene_text + " deleted");
        } else {
            accepted = false;
            reply.lines.push_back(who + ": " + scene_text + " operation " +
                                  std::to_string(operation) + " unknown, ignored");
        }
    } else {
        const int scene = w.values[0];
        const std::string scene_text = "scene " + std::to_string(scene);
        if (scene < 1 || scene > kSceneCount) {
            accepted = false;
            reply.lines.push_back(who + ": trigger " + scene_text + " out of range 1-50, ignored");
        } else {
            reply.lines.push_back(who + ": trigger " + scene_text);
            for (RelayModule* m : targets) {
                const auto& stored = m->scenes[scene - 1];
                if (stored) {
                    m->enables = stored->enables;
                    m->states = stored->states;
                    reply.lines.push_back(ModuleName(m->address) + ": " + scene_text +
                                          " applied, " +
                                          bus::ChannelSummary(m->states, m->enables));
                } else {
                    reply.lines.push_back(ModuleName(m->address) + ": no " + scene_text +
                                          ", unchanged");
                }
            }
        }
    }
    if (accepted && w.address != 0) {
        reply.answer = bus::Encode(bus::ResponseTo(w));
    }
    return reply;
}

Reply Bus::HandleRelayCommand(const Command& c, const Frame& bytes) {
    Reply reply;
    if (c.code == bus::relay_code::kSetModuleId) {
        const Byte id = c.payload[0];
        const std::string what = "set module-id " + std::to_string(id);
        if (c.address != 0) {
            reply.lines.push_back(what + " at address " + std::to_string(c.address) +
                                  " ignored (taken at address 0 only)");
        } else if (!IsAddress(id)) {
            reply.lines.push_back(what + " ignored (not an address)");
        } else if (modules_.size() != 1) {
            reply.lines.push_back(what + " ignored (" + std::to_string(modules_.size()) +
                                  " modules on the line)");
        } else {
            reply.lines.push_back(ModuleName(modules_[0].address) + ": module-id set to " +
                                  std::to_string(id));
            modules_[0].address = id;
        }
        return reply;
    }

    const auto addressed = Address(c.address);
    if (!addressed) {
        reply.lines.push_back(NoDevice(c.address));
        return reply;
    }
    const auto& [targets, who] = *addressed;

    bool accepted = true;
    if (c.code == bus::relay_code::kPowerOnStatus) {
        const std::uint16_t states = PayloadWord(c);
        for (RelayModule* m : targets) {
            m->power_on_states = states;
        }
        reply.lines.push_back(who + ": power-on status on " + bus::ChannelList(states));
    } else if (c.code == bus::relay_code::kSetBaud) {
        const Byte index = c.payload[0];
        accepted = bus::BaudName(index).has_value();
        for (RelayModule* m : targets) {
            m->baud_index = accepted ? index : m->baud_index;
        }
        reply.lines.push_back(who + ": " + SettingText("baud", bus::BaudName(index), index));
    } else if (c.code == bus::relay_code::kSetInput) {
        const Byte index = c.payload[0];
        accepted = bus::InputName(index).has_value();
        for (RelayModule* m : targets) {
            m->input_index = accepted ? index : m->input_index;
        }
        reply.lines.push_back(who + ": " + SettingText("input", bus::InputName(index), index));
    }
    if (accepted && c.address != 0) {
        reply.answer = bytes;
    }
    return reply;
}

Reply Bus::HandleSwitchCommand(const Command& c, const Frame& bytes) {
    Reply reply;
    WallSwitch& s = switch_;
    if (c.code == bus::switch_code::kSetId) {
        const Byte id = c.payload[0];
        const std::string what = "set ID " + std::to_string(id);
        if (c.address != 0) {
            reply.lines.push_back(what + " at address " + std::to_string(c.address) +
                                  " ignored (taken at address 0 only)");
        } else if (!IsAddress(id)) {
            reply.lines.push_back(what + " ignored (not an address)");
        } else {
            reply.lines.push_back(SwitchName(s.address) + ": ID set to " + std::to_string(id));
            s.address = id;
        }
        return reply;
    }
    if (c.address != 0 && c.address != s.address) {
        reply.lines.push_back(NoDevice(c.address));
        return reply;
    }
    const std::string who = c.address == 0 ? "all switches" : SwitchName(s.address);

    bool accepted = true;
    switch (c.code) {
    case bus::switch_code::kWriteSettings:
        std::copy(c.payload.begin(), c.payload.end(), s.key_map.begin());
        for (std::size_t key = 1; key <= bus::kKeyMapSize / 2; ++key) {
            const Byte module = s.key_map[2 * key - 2];
            const Byte channel = s.key_map[2 * key - 1];
            if (module != 0 || channel != 0) {
                reply.lines.push_back(who + ": " + bus::KeyText(key, module, channel));
            }
        }
        if (reply.lines.empty()) {
            reply.lines.push_back(who + ": key map cleared");
        }
        break;
    case bus::switch_code::kSetBaud: {
        const Byte index = c.payload[0];
        accepted = bus::BaudName(index).has_value();
        if (accepted) {
            s.baud_index = index;
        }
        reply.lines.push_back(who + ": " + SettingText("baud", bus::BaudName(index), index));
        break;
    }
    case bus::switch_code::kClear:
        s.key_map.fill(0);
        reply.lines.push_back(who + ": settings cleared");
        break;
    case bus::switch_code::kReadSettings:
        reply.lines.push_back(who + ": read settings");
        if (c.address != 0) {
            reply.answer = frame::CommandFrame(c.address, frame::kSwitchHead,
                                               bus::switch_code::kReadSettings, s.key_map);
        }
        return reply;
    case bus::switch_code::kSetupMode:
        accepted = c.payload[0] <= 1;
        if (accepted) {
            s.setup_mode = c.payload[0] == 1;
        }
        reply.lines.push_back(who + ": setup mode " +
                              (accepted ? (s.setup_mode ? "on" : "off")
                                        : std::to_string(c.payload[0]) + " unknown, ignored"));
        break;
    default:
        break;
    }
    if (accepted && c.address != 0) {
        reply.answer = bytes;
    }
    return reply;
}

} // namespace sim
