#pragma once
// The devices on the simulated line: relay modules and wall switches. Each decoded frame
// changes their state, yields the monitor's lines and, where a device answers, the answer.
//
// The devices read their frames through bus/, not through the console's relay/ and switch/, so
// that a session against the simulator holds the console to a reading of its own.
//
// Who answers what:
// - Function 16 to one module: the Modbus write response, addr 10 first(hi lo) count(hi lo) crc.
// - Any other accepted command to one device: the frame itself, byte for byte; except Read
//   Settings, answered with addr FE EF 05 <16 key-map bytes> 00 C9 crc.
// - Address 0 (every device of the frame's kind): never answered.
// - Set module-id and Set ID are taken only at address 0, and only while exactly one device of
//   that kind is on the line.
// - Bad CRC, unknown layout, no device at the address, a value out of range: reported, not
//   answered, nothing changes.
// - With Behaviour::modbus_reads only (the simulator's model, not a claim about real modules):
//   function 3 reads inside registers 0x001F..0x0021 are answered with the module's enables,
//   states and 0x00C9; any other standard request to one module (functions 1-6, 15, 16 of
//   registers it does not take) with exception 01. Without it they are ignored.
//
// Rates, with Behaviour::rates only: each device listens and answers at its own rate, 9600 at
// start. It hears only frames sent at that rate; a frame at another rate is reported as not
// heard by it. Set baud changes the device's setting at once, and its rate once its answer has
// gone out at the old rate (Reply::rate_changes, applied by whoever sends the answer). Without
// it every device hears every rate, and set baud changes only the setting.
//
// Scenes: "set" stores the frame's enables and states, "clear" stores an empty scene (nothing on,
// nothing enabled), "delete" removes it. Triggering a scene copies a stored scene into the
// module's enables and states; a module without that scene stays as it is.

#include "bus/decoder.h"
#include "bus/message.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace sim {

using bus::Byte;
using bus::Command;
using bus::DecoderEvent;
using bus::Frame;
using bus::RegisterWrite;

constexpr int kSceneCount = 50;
constexpr Byte kMaxAddress = 247;
// The rate of every device, and of the line, at start.
constexpr unsigned kStartRate = 9600;

enum class DeviceKind { Module, Switch };

// One device as a site plan lists it. The rate must be one the devices can be set to.
struct DeviceSpec {
    DeviceKind kind = DeviceKind::Module;
    Byte address = 1;
    unsigned rate = kStartRate;
};

// Modules and switches at these addresses, all at the start rate.
std::vector<DeviceSpec> DevicesAt(std::span<const Byte> modules, std::span<const Byte> switches);

// How the devices misbehave, and what they understand beyond the console's frames.
struct Behaviour {
    std::vector<Byte> silent{}; // every device at these addresses hears and acts, never answers
    unsigned drop_percent = 0;  // the share of answers lost, 0-100, drawn from `seed`
    std::uint32_t seed = 1;
    bool modbus_reads = false;
    bool rates = false; // each device hears only its own rate
};

struct Scene {
    std::uint16_t enables = 0;
    std::uint16_t states = 0;
    bool operator==(const Scene&) const = default;
};

struct RelayModule {
    Byte address = 1;
    std::uint16_t states = 0;
    std::uint16_t enables = 0;
    std::array<std::optional<Scene>, kSceneCount> scenes{}; // scene n at n - 1
    std::uint16_t power_on_states = 0;
    Byte baud_index = 0; // the setting; with rates, `rate` follows it once set baud is answered
    Byte input_index = 0;
    unsigned rate = kStartRate;
    bool silent = false;
};

struct WallSwitch {
    Byte address = 1;
    bool setup_mode = false;
    Byte baud_index = 0; // the setting; with rates, `rate` follows it once Set baud is answered
    std::array<Byte, bus::kKeyMapSize> key_map{};
    unsigned rate = kStartRate;
    bool silent = false;
};

// A device's new rate, due once its answer has gone out (at once when it sends none).
struct RateChange {
    DeviceKind kind = DeviceKind::Module;
    std::size_t index = 0; // in modules() or switches()
    unsigned rate = kStartRate;
};

struct Reply {
    std::vector<std::string> lines; // for the monitor
    Frame answer;                   // empty: no answer
    std::vector<RateChange> rate_changes;
};

class Bus {
  public:
    // Throws std::invalid_argument for an address outside 1-247, a device listed twice or a
    // rate the devices cannot be set to.
    explicit Bus(std::span<const DeviceSpec> devices, Behaviour behaviour = {});

    // What the devices make of a frame sent at `rate` (or of bytes that are none).
    Reply Handle(const DecoderEvent& event, unsigned rate = kStartRate);

    void ApplyRateChanges(std::span<const RateChange> changes);

    // Switches `channel` (1-16) of the module at `address` to its other state, as a hand at the
    // module would: nothing goes on the line. Returns the monitor's line.
    std::string Flip(Byte address, int channel);

    const std::vector<RelayModule>& modules() const { return modules_; }
    const std::vector<WallSwitch>& switches() const { return switches_; }
    const RelayModule* FindModule(Byte address) const;
    const WallSwitch* FindSwitch(Byte address) const;

  private:
    Reply HandleWrite(const RegisterWrite& write, const Frame& bytes, unsigned rate);
    Reply HandleRelayCommand(const Command& command, const Frame& bytes, unsigned rate);
    Reply HandleSwitchCommand(const Command& command, const Frame& bytes, unsigned rate);
    Reply HandleStandardRequest(const bus::Message& request, unsigned rate);
    // Sends `answer` from `device` unless it is silent or the draw drops it.
    template <typename Device> void Answer(const Device& device, Frame answer, Reply& reply);
    template <typename Device>
    void ChangeRate(const std::vector<Device>& devices, const Device& device, Byte baud_index,
                    Reply& reply);

    std::vector<RelayModule> modules_;
    std::vector<WallSwitch> switches_;
    Behaviour behaviour_;
    std::mt19937 draw_;
};

} // namespace sim
