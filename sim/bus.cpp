/*
 * Simulates the relay modules and wall switches on one line. The constructor checks each listed
 * device and builds one vector per kind. Handle routes each decoder event by type to a handler.
 * Each handler finds the addressed devices with Addressed, stops early through NobodyHears,
 * changes the devices that hear, and appends the lines of those that don't. It calls Answer only
 * for an accepted frame to a single address. Answer applies silence and the seeded drop draw, so
 * the order of answered frames decides which are dropped. Set baud records positional RateChanges
 * in the Reply, which the caller passes back to ApplyRateChanges once the answer has gone out.
 */
#include "sim/bus.h"

#include "bus/module_writes.h"
#include "bus/role.h"
#include "bus/words.h"
#include "sim/bytes_text.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace sim {
namespace {

// The registers a module answers reads of: enables, states, 0x00C9.
constexpr std::uint16_t kFirstReadRegister = bus::kControlRegister;
// Three consecutive registers from kFirstReadRegister: enables, states, then the trailer word.
// IsModuleRead keeps reads inside them, and HandleStandardRequest indexes them from zero.
constexpr std::uint16_t kReadRegisterCount = 3;
// Modbus exception code for a function the device does not take.
constexpr Byte kIllegalFunction = 0x01;

std::string NameOf(const RelayModule& m) {
    return bus::ModuleName(m.address);
}
std::string NameOf(const WallSwitch& s) {
    return bus::SwitchName(s.address);
}
std::string NoDevice(Byte address) {
    return "no device at address " + std::to_string(address);
}

// Address 0 is the broadcast address, so it is never a device's own address or a new ID.
bool IsAddress(Byte b) {
    return b >= 1 && b <= kMaxAddress;
}

// "baud 115200", or "baud index 9 unknown, ignored" when the index names nothing.
std::string SettingText(const std::string& what, const std::optional<std::string>& name,
                        Byte index) {
    // With no name the index is echoed: index 9 gives "baud index 9 unknown, ignored".
    return what + " " + (name ? *name : "index " + std::to_string(index) + " unknown, ignored");
}

// Big-endian word from the first two payload bytes: payload 0x01 0x02 gives 0x0102.
std::uint16_t PayloadWord(const Command& c) {
    return static_cast<std::uint16_t>((c.payload[0] << 8) | c.payload[1]);
}

// The rate behind a set baud index, as the devices read it.
std::optional<unsigned> RateOf(Byte baud_index) {
    // The baud name is parsed as a decimal rate; an index without a name has no rate.
    const auto name = bus::BaudName(baud_index);
    return name ? std::optional<unsigned>(std::stoul(*name)) : std::nullopt;
}

std::optional<Byte> BaudIndexOf(unsigned rate) {
    // Walks indices from 0 and stops at the first one without a rate, so only the unbroken run of
    // named indices from 0 is searched.
    for (Byte index = 0; RateOf(index); ++index) {
        if (*RateOf(index) == rate) {
            return index;
        }
    }
    return std::nullopt;
}

// The Modbus requests other than the function 16 writes the modules take.
bool IsStandardRequest(const bus::Message& m) {
    return std::holds_alternative<bus::ReadRequest>(m) ||
           std::holds_alternative<bus::SingleWrite>(m) ||
           std::holds_alternative<bus::CoilWrite>(m) || std::holds_alternative<RegisterWrite>(m);
}

// Function code to echo in an exception: the request's own for reads and single writes, 15 for a
// coil write and 16 for anything else.
Byte FunctionOf(const bus::Message& request) {
    if (const auto* read = std::get_if<bus::ReadRequest>(&request)) {
        return read->function;
    }
    if (const auto* single = std::get_if<bus::SingleWrite>(&request)) {
        return single->function;
    }
    return std::holds_alternative<bus::CoilWrite>(request) ? bus::function::kWriteMultipleCoils
                                                           : bus::function::kWriteMultipleRegisters;
}

// Function 3 only, at least one register, wholly inside the three. With F the first read register,
// first F+1 with count 2 ends at F+3 and passes; first F+1 with count 3 ends at F+4 and fails. The
// sum is computed in int, so it cannot wrap.
bool IsModuleRead(const bus::Message& request) {
    const auto* read = std::get_if<bus::ReadRequest>(&request);
    return read != nullptr && read->function == bus::function::kReadHoldingRegisters &&
           read->count >= 1 && read->first >= kFirstReadRegister &&
           read->first + read->count <= kFirstReadRegister + kReadRegisterCount;
}

// The devices of one kind a frame to `address` reaches (every one at address 0): with `rates`
// those listening at the frame's rate, and a line for each of the others; without, all of them.
template <typename Device> struct Reach {
    // Pointers into the vector passed to Addressed; they hold only while that vector is not
    // resized.
    std::vector<Device*> hear;
    // One "not heard" line for each addressed device that listens at another rate.
    std::vector<std::string> deaf;
    bool any = false; // some device has the address
};

template <typename Device>
Reach<Device> Addressed(std::vector<Device>& devices, Byte address, unsigned rate, bool rates) {
    Reach<Device> reach;
    // A broadcast counts as reaching someone even when the kind has no devices. NobodyHears then
    // returns true with no line at all, instead of reporting no device at address 0.
    reach.any = address == 0;
    for (Device& d : devices) {
        if (address != 0 && d.address != address) {
            continue;
        }
        reach.any = true;
        // Without rate modelling every addressed device hears, whatever `rate` is.
        if (!rates || d.rate == rate) {
            reach.hear.push_back(&d);
        } else {
            reach.deaf.push_back(NameOf(d) + ": not heard (sent at " + std::to_string(rate) +
                                 " baud, listens at " + std::to_string(d.rate) + ")");
        }
    }
    return reach;
}

// Whether no device hears a frame to `address`; `reply` then says why.
template <typename Device>
bool NobodyHears(const Reach<Device>& reach, Byte address, Reply& reply) {
    if (!reach.any) {
        reply.lines.push_back(NoDevice(address));
        return true;
    }
    if (reach.hear.empty()) {
        // Replaces, rather than appends to, any lines already in `reply`.
        reply.lines = reach.deaf;
        return true;
    }
    return false;
}

} // namespace

// Modules come first, then switches, each at kStartRate.
std::vector<DeviceSpec> DevicesAt(std::span<const Byte> modules, std::span<const Byte> switches) {
    std::vector<DeviceSpec> devices;
    for (const Byte address : modules) {
        devices.push_back({DeviceKind::Module, address});
    }
    for (const Byte address : switches) {
        devices.push_back({DeviceKind::Switch, address});
    }
    return devices;
}

Bus::Bus(std::span<const DeviceSpec> devices, Behaviour behaviour)
    : behaviour_(std::move(behaviour)), draw_(behaviour_.seed) {
    // A listed address silences both the module and the switch at it.
    const auto silent = [this](Byte address) {
        return std::ranges::find(behaviour_.silent, address) != behaviour_.silent.end();
    };
    for (const DeviceSpec& d : devices) {
        // The rate must match a named baud index, or the device has no setting to start from.
        const auto baud_index = BaudIndexOf(d.rate);
        if (!IsAddress(d.address) || !baud_index) {
            throw std::invalid_argument("no device can be at address " + std::to_string(d.address) +
                                        " and " + std::to_string(d.rate) + " baud");
        }
        const bool module = d.kind == DeviceKind::Module;
        // Duplicates are checked per kind against the devices already added, so a module and a
        // switch may share an address.
        if (module ? FindModule(d.address) != nullptr : FindSwitch(d.address) != nullptr) {
            throw std::invalid_argument(
                (module ? bus::ModuleName(d.address) : bus::SwitchName(d.address)) +
                " listed twice");
        }
        if (module) {
            modules_.push_back(RelayModule{.address = d.address,
                                           .baud_index = *baud_index,
                                           .rate = d.rate,
                                           .silent = silent(d.address)});
        } else {
            switches_.push_back(WallSwitch{.address = d.address,
                                           .baud_index = *baud_index,
                                           .rate = d.rate,
                                           .silent = silent(d.address)});
        }
    }
}

const RelayModule* Bus::FindModule(Byte address) const {
    const auto it = std::ranges::find(modules_, address, &RelayModule::address);
    // Returns the first match. Addresses stay unique per kind because set module-id is taken only
    // with one module on the line.
    return it == modules_.end() ? nullptr : &*it;
}

const WallSwitch* Bus::FindSwitch(Byte address) const {
    const auto it = std::ranges::find(switches_, address, &WallSwitch::address);
    return it == switches_.end() ? nullptr : &*it;
}

// Each index is the position ChangeRate recorded. at() throws std::out_of_range for one beyond the
// vector.
void Bus::ApplyRateChanges(std::span<const RateChange> changes) {
    for (const RateChange& change : changes) {
        if (change.kind == DeviceKind::Module) {
            modules_.at(change.index).rate = change.rate;
        } else {
            switches_.at(change.index).rate = change.rate;
        }
    }
}

std::string Bus::Flip(Byte address, int channel) {
    const auto it = std::ranges::find(modules_, address, &RelayModule::address);
    if (it == modules_.end()) {
        return "flip: no module at address " + std::to_string(address); // set module-id moved it
    }
    // Channel n is bit n - 1, so channel 3 toggles 0x0004. The enables are left as they are.
    it->states ^= static_cast<std::uint16_t>(1U << (channel - 1));
    const bool on = (it->states >> (channel - 1) & 1U) != 0;
    return "flip: " + NameOf(*it) + ": channel " + std::to_string(channel) + (on ? " on" : " off") +
           ", nothing on the line (" + bus::ChannelSummary(it->states, it->enables) + ")";
}

template <typename Device> void Bus::Answer(const Device& device, Frame answer, Reply& reply) {
    // Silence is checked first, so a silent device never takes a draw. A draw is taken only when
    // drop_percent is above 0: with 30, remainders 0-29 are dropped, and with 100 every answer is.
    if (device.silent) {
        reply.lines.push_back(NameOf(device) + ": silent, no answer");
    } else if (behaviour_.drop_percent > 0 && draw_() % 100 < behaviour_.drop_percent) {
        reply.lines.push_back(NameOf(device) + ": answer dropped");
    } else {
        reply.answer = std::move(answer);
    }
}

template <typename Device>
void Bus::ChangeRate(const std::vector<Device>& devices, const Device& device, Byte baud_index,
                     Reply& reply) {
    // An index with no rate keeps the current rate, so nothing is recorded.
    const unsigned rate = RateOf(baud_index).value_or(device.rate);
    // Recorded even for a broadcast or a silent device, which send no answer. Applying it is left
    // to the caller, so any answer still goes out at the old rate.
    if (behaviour_.rates && rate != device.rate) {
        constexpr DeviceKind kKind =
            std::is_same_v<Device, RelayModule> ? DeviceKind::Module : DeviceKind::Switch;
        reply.rate_changes.push_back(
            {kKind, static_cast<std::size_t>(&device - devices.data()), rate});
    }
}

Reply Bus::Handle(const DecoderEvent& event, unsigned rate) {
    if (const auto* dropped = std::get_if<bus::Dropped>(&event)) {
        const char* what = dropped->fault == bus::Fault::BadCrc       ? "bad CRC: "
                           : dropped->fault == bus::Fault::Incomplete ? "incomplete frame: "
                                                                      : "unknown bytes: ";
        // Reply's fields in order: the lines, then no answer and no rate changes.
        return {{what + BytesText(dropped->bytes) + " (dropped)"}, {}, {}};
    }
    const auto& decoded = std::get<bus::Decoded>(event);
    // Function 16 writes go to HandleWrite before any other check, whatever modbus_reads is.
    if (const auto* write = std::get_if<RegisterWrite>(&decoded.message)) {
        return HandleWrite(*write, decoded.bytes, rate);
    }
    if (const auto* command = std::get_if<Command>(&decoded.message)) {
        // A command read as a device's answer falls through to the unknown-frame line.
        if (bus::RoleOf(*command) != bus::Role::Answer) {
            // Any head other than Relay is handled as a switch command.
            return command->head == bus::Head::Relay
                       ? HandleRelayCommand(*command, decoded.bytes, rate)
                       : HandleSwitchCommand(*command, decoded.bytes, rate);
        }
    } else if (behaviour_.modbus_reads && IsStandardRequest(decoded.message)) {
        return HandleStandardRequest(decoded.message, rate);
    }
    return {{"unknown frame: " + BytesText(decoded.bytes) + " (ignored)"}, {}, {}};
}

Reply Bus::HandleWrite(const RegisterWrite& w, const Frame& bytes, unsigned rate) {
    Reply reply;
    // A write that is none of the three module operations goes to HandleStandardRequest. That path
    // answers it with exception 01, because it is not a module read.
    if (!bus::IsControl(w) && !bus::IsSceneOperation(w) && !bus::IsTrigger(w)) {
        if (behaviour_.modbus_reads) {
            return HandleStandardRequest(w, rate);
        }
        reply.lines.push_back("unknown frame: " + BytesText(bytes) + " (ignored)");
        return reply;
    }
    auto reach = Addressed(modules_, w.address, rate, behaviour_.rates);
    if (NobodyHears(reach, w.address, reply)) {
        return reply;
    }
    const auto& targets = reach.hear;
    const std::string who = w.address == 0 ? "all modules" : bus::ModuleName(w.address);

    // Cleared for a rejected value so that no answer is sent; the lines still report the value.
    bool accepted = true;
    if (bus::IsControl(w)) {
        for (RelayModule* m : targets) {
            // The first register is the enables, the second the states.
            m->enables = w.values[0];
            m->states = w.values[1];
        }
        reply.lines.push_back(who + ": " + bus::ChannelSummary(w.values[1], w.values[0]));
    } else if (bus::IsSceneOperation(w)) {
        // The first register packs scene and operation: 0x0503 is scene 5, operation 3.
        const int scene = frame::HighByte(w.values[0]);
        const Byte operation = frame::LowByte(w.values[0]);
        const std::string scene_text = "scene " + std::to_string(scene);
        // The second and third registers, in Scene's field order: enables, then states.
        const Scene stored{w.values[1], w.values[2]};
        // Checked before scenes[scene - 1] is touched; scene n lives at n - 1.
        if (scene < 1 || scene > kSceneCount) {
            accepted = false;
            reply.lines.push_back(who + ": " + scene_text + " out of range 1-50, ignored");
        } else if (operation == bus::kSceneSet || operation == bus::kSceneClear) {
            for (RelayModule* m : targets) {
                // Clear stores an engaged empty scene, while delete disengages it. Triggering a
                // cleared scene switches everything off and disables it; triggering a deleted one
                // leaves the module unchanged.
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
        // A trigger takes the whole first register as the scene number.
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
                    reply.lines.push_back(bus::ModuleName(m->address) + ": " + scene_text +
                                          " applied, " +
                                          bus::ChannelSummary(m->states, m->enables));
                } else {
                    reply.lines.push_back(bus::ModuleName(m->address) + ": no " + scene_text +
                                          ", unchanged");
                }
            }
        }
    }
    // Lines of modules that did not hear come after those of the modules that did.
    reply.lines.insert(reply.lines.end(), reach.deaf.begin(), reach.deaf.end());
    // Broadcasts are never answered. For one address, unique module addresses mean exactly one
    // module heard, so front() is that module.
    if (accepted && w.address != 0) {
        Answer(*targets.front(), bus::Encode(bus::ResponseTo(w)), reply);
    }
    return reply;
}

Reply Bus::HandleRelayCommand(const Command& c, const Frame& bytes, unsigned rate) {
    Reply reply;
    // Taken only as a broadcast, with a valid new address, exactly one module on the line, and
    // that module hearing the rate. Because it is a broadcast, it is never answered.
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
        } else if (auto reach = Addressed(modules_, 0, rate, behaviour_.rates);
                   reach.hear.empty()) {
            reply.lines = reach.deaf;
        } else {
            reply.lines.push_back(bus::ModuleName(modules_[0].address) + ": module-id set to " +
                                  std::to_string(id));
            // Changed after the line is built, so the line names the old address.
            modules_[0].address = id;
        }
        return reply;
    }

    auto reach = Addressed(modules_, c.address, rate, behaviour_.rates);
    if (NobodyHears(reach, c.address, reply)) {
        return reply;
    }
    const auto& targets = reach.hear;
    const std::string who = c.address == 0 ? "all modules" : bus::ModuleName(c.address);

    bool accepted = true;
    // A code that none of these branches names changes nothing and adds no line of its own. It is
    // still echoed when sent to a single address.
    if (c.code == bus::relay_code::kPowerOnStatus) {
        const std::uint16_t states = PayloadWord(c);
        for (RelayModule* m : targets) {
            m->power_on_states = states;
        }
        reply.lines.push_back(who + ": power-on status on " + bus::ChannelList(states));
    } else if (c.code == bus::relay_code::kSetBaud) {
        const Byte index = c.payload[0];
        // An unknown index leaves every setting as it is and sends no answer.
        accepted = bus::BaudName(index).has_value();
        for (RelayModule* m : targets) {
            if (accepted) {
                m->baud_index = index;
                // The setting changes now; the rate changes only when the caller applies the
                // recorded change.
                ChangeRate(modules_, *m, index, reply);
            }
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
    reply.lines.insert(reply.lines.end(), reach.deaf.begin(), reach.deaf.end());
    if (accepted && c.address != 0) {
        // Accepted relay commands are answered with the received frame itself.
        Answer(*targets.front(), bytes, reply);
    }
    return reply;
}

Reply Bus::HandleSwitchCommand(const Command& c, const Frame& bytes, unsigned rate) {
    Reply reply;
    // The same rules as set module-id, applied to switches.
    if (c.code == bus::switch_code::kSetId) {
        const Byte id = c.payload[0];
        const std::string what = "set ID " + std::to_string(id);
        if (c.address != 0) {
            reply.lines.push_back(what + " at address " + std::to_string(c.address) +
                                  " ignored (taken at address 0 only)");
        } else if (!IsAddress(id)) {
            reply.lines.push_back(what + " ignored (not an address)");
        } else if (switches_.size() != 1) {
            reply.lines.push_back(what + " ignored (" + std::to_string(switches_.size()) +
                                  " switches on the line)");
        } else if (auto reach = Addressed(switches_, 0, rate, behaviour_.rates);
                   reach.hear.empty()) {
            reply.lines = reach.deaf;
        } else {
            reply.lines.push_back(bus::SwitchName(switches_[0].address) + ": ID set to " +
                                  std::to_string(id));
            switches_[0].address = id;
        }
        return reply;
    }
    auto reach = Addressed(switches_, c.address, rate, behaviour_.rates);
    if (NobodyHears(reach, c.address, reply)) {
        return reply;
    }
    const auto& targets = reach.hear;
    const std::string who = c.address == 0 ? "all switches" : bus::SwitchName(c.address);

    bool accepted = true;
    // Echo by default; Read Settings replaces it.
    Frame answer = bytes;
    switch (c.code) {
    case bus::switch_code::kWriteSettings:
        for (WallSwitch* s : targets) {
            // The payload bytes are copied over each target's key map from its first byte.
            std::copy(c.payload.begin(), c.payload.end(), s->key_map.begin());
        }
        // Key k is the pair payload[2k-2], payload[2k-1], module then channel, so key 3 reads
        // payload[4] and payload[5]. A pair of zeros is an unassigned key and gets no line.
        for (std::size_t key = 1; key <= bus::kKeyMapSize / 2; ++key) {
            const Byte module = c.payload[2 * key - 2];
            const Byte channel = c.payload[2 * key - 1];
            if (module != 0 || channel != 0) {
                reply.lines.push_back(who + ": " + bus::KeyText(key, module, channel));
            }
        }
        // reply is still empty here unless a key line was added, since NobodyHears added nothing.
        if (reply.lines.empty()) {
            reply.lines.push_back(who + ": key map cleared");
        }
        break;
    case bus::switch_code::kSetBaud: {
        const Byte index = c.payload[0];
        accepted = bus::BaudName(index).has_value();
        for (WallSwitch* s : targets) {
            if (accepted) {
                s->baud_index = index;
                ChangeRate(switches_, *s, index, reply);
            }
        }
        reply.lines.push_back(who + ": " + SettingText("baud", bus::BaudName(index), index));
        break;
    }
    case bus::switch_code::kClear:
        for (WallSwitch* s : targets) {
            s->key_map.fill(0);
        }
        reply.lines.push_back(who + ": settings cleared");
        break;
    case bus::switch_code::kReadSettings:
        reply.lines.push_back(who + ": read settings");
        // The answer carries the first heard switch's key map; with address 0 it is built but
        // never sent.
        answer = frame::CommandFrame(c.address, frame::kSwitchHead, bus::switch_code::kReadSettings,
                                     targets.front()->key_map);
        break;
    case bus::switch_code::kSetupMode:
        // Only 0 (off) and 1 (on) are taken; any other value keeps the mode and suppresses the
        // answer.
        accepted = c.payload[0] <= 1;
        for (WallSwitch* s : targets) {
            s->setup_mode = accepted ? c.payload[0] == 1 : s->setup_mode;
        }
        reply.lines.push_back(who + ": setup mode " +
                              (accepted ? (c.payload[0] == 1 ? "on" : "off")
                                        : std::to_string(c.payload[0]) + " unknown, ignored"));
        break;
    // Other codes change nothing and are echoed to a single address.
    default:
        break;
    }
    reply.lines.insert(reply.lines.end(), reach.deaf.begin(), reach.deaf.end());
    if (accepted && c.address != 0) {
        Answer(*targets.front(), std::move(answer), reply);
    }
    return reply;
}

Reply Bus::HandleStandardRequest(const bus::Message& request, unsigned rate) {
    Reply reply;
    const Byte address = bus::AddressOf(request);
    auto reach = Addressed(modules_, address, rate, behaviour_.rates);
    if (NobodyHears(reach, address, reply)) {
        return reply;
    }
    const std::string words = bus::Words(request);
    // Broadcast requests are reported and never answered.
    if (address == 0) {
        reply.lines.push_back("all modules: " + words + " ignored");
        reply.lines.insert(reply.lines.end(), reach.deaf.begin(), reach.deaf.end());
        return reply;
    }
    // Module addresses are unique, so the one module that heard answers.
    const RelayModule& m = *reach.hear.front();
    if (IsModuleRead(request)) {
        const auto& read = std::get<bus::ReadRequest>(request);
        // Ordered as the registers, so entry r - kFirstReadRegister holds register r. A
        // two-register read from the second register returns the states, then the trailer word.
        const std::array<std::uint16_t, kReadRegisterCount> registers{m.enables, m.states,
                                                                      frame::kTrailerWord};
        bus::ReadResponse response{address, read.function, {}};
        for (std::uint16_t r = read.first; r < read.first + read.count; ++r) {
            const std::uint16_t value = registers[r - kFirstReadRegister];
            // Each register goes out high byte first.
            response.data.push_back(frame::HighByte(value));
            response.data.push_back(frame::LowByte(value));
        }
        reply.lines.push_back(NameOf(m) + ": " + words);
        Answer(m, bus::Encode(response), reply);
    } else {
        reply.lines.push_back(NameOf(m) + ": " + words + ", answered with exception 01");
        // Anything that is not a module read gets exception 01 with the request's function,
        // including function 16 to other registers.
        Answer(m, bus::Encode(bus::Exception{address, FunctionOf(request), kIllegalFunction}),
               reply);
    }
    return reply;
}

} // namespace sim
