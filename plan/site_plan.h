#pragma once
// A site plan: the line and, per device, where it is found now and what the console can set on
// it. relay-ctl applies it; relay-bus-sim simulates exactly its devices to rehearse a site.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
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

struct Module {
    std::string label;                     // empty: none given
    int address = 1;                       // where it answers now, 1 to 247
    unsigned baud = 9600;                  // the rate it listens at now
    std::optional<std::uint16_t> power_on; // the channels on at power-up
    std::vector<Scene> scenes;             // ascending by number
    std::optional<int> input;              // an index of relay::kInputModes' names
    std::optional<unsigned> new_baud;      // moved to this rate last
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

struct Site {
    std::string port; // "COM3"
    int com = 0;      // its number
    unsigned baud = 9600;
    std::optional<int> trigger_scene; // triggered on every module once all is set
    std::vector<Module> modules;
    std::vector<Switch> switches;
};

} // namespace plan
