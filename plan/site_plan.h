#pragma once
// A site plan: the line and, per device, where it is found now and what the console can set on
// it. relay-ctl applies it; relay-bus-sim simulates exactly its devices to rehearse a site.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plan {

// Where something stands in the plan's file, for messages: 1-based, 0 when unknown.
struct Place {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// A stored scene: the channels it switches on, of those it enables (bit n-1: channel n).
struct Scene {
    int number = 1; // 1 to 50, as the console's scene list
    std::uint16_t on = 0;
    std::uint16_t enabled = 0;
};

// Where the gateway takes a module's channel states from before its first command, when the
// module cannot be read back.
enum class Start {
    PowerOn, // its power-on channels
    Off,     // every channel off
    Last,    // the states the gateway last confirmed
};

struct Module {
    std::string label;                     // empty: none given
    int address = 1;                       // where it answers now, 1 to 247
    unsigned baud = 9600;                  // the rate it listens at now
    std::optional<std::uint16_t> power_on; // the channels on at power-up
    std::vector<Scene> scenes;             // ascending by number
    std::optional<int> input;              // an index of relay::kInputModes' names
    std::optional<unsigned> new_baud;      // moved to this rate last

    // What the gateway does with it; relay-ctl checks these and leaves them be.
    std::uint16_t channels = 0xFFFF;             // in use: the enables the gateway sends
    std::optional<Start> start;                  // none given: power_on where known, else off
    std::vector<std::pair<int, int>> interlocks; // channel pairs never on together
    std::map<int, std::uint32_t> pulse_ms;       // channel -> switched off again after that long
    std::optional<std::uint32_t> read_back_ms;   // none given: the gateway's

    Start StartPolicy() const { return start.value_or(power_on ? Start::PowerOn : Start::Off); }
};

// What a key drives: module 0 is "scene" on the console's list, channel 0 "Disabled".
struct Key {
    int module = 0;
    int channel = 0;
    bool operator==(const Key&) const = default;
};
inline constexpr int kKeyCount = 8;
using Keys = std::array<Key, kKeyCount>; // key 1 first

struct Switch {
    std::string label; // empty: none given
    int address = 1;
    unsigned baud = 9600;
    std::optional<Keys> keys;
    std::optional<unsigned> new_baud;
};

// Where a device listens once the plan is applied: its new rate, else the rate it listens at
// now (the line's, unless the plan gives the device its own).
template <typename Device> unsigned CommissionedBaud(const Device& device) {
    return device.new_baud.value_or(device.baud);
}

// How relay-gateway serves the line over MQTT: the plan's [gateway] table.
struct Gateway {
    std::string broker = "mqtt://localhost:1883"; // mqtt:// or mqtts://, host and port
    std::string prefix = "relay";
    std::string name;               // the line in topics; empty: the plan file's name
    std::string client_id;          // empty: "relay-gateway-<name>"
    std::string credentials;        // a file: user on its first line, password on its second
    std::string ca_file;            // for mqtts://: the certificates the broker's is checked by
    int retries = 2;                // as relay-ctl's --retries
    std::uint32_t timeout_ms = 200; // beyond the wire time, as relay-ctl's --timeout
    int offline_after = 3;          // exchanges in a row without an answer
    std::uint32_t command_ttl_ms = 5000; // how long a command waits for the line
    std::uint32_t read_back_ms = 0;      // 0: modules are not read back
    Place credentials_place;             // where the plan names them, for messages
    Place name_place;                    // where [gateway] stands, or 1:1 without one
};

struct Site {
    std::string port; // "COM3", or a device path such as "/dev/serial/by-id/usb-..."
    int com = 0;      // its number; 0 for a device path, which the port map numbers when opened
    unsigned baud = 9600;
    std::optional<int> trigger_scene; // triggered on every module once all is set
    std::vector<Module> modules;
    std::vector<Switch> switches;
    Gateway gateway; // as given, else the defaults
};

} // namespace plan
