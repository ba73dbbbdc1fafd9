#pragma once
// The values a plan and relay-ctl's command line share, read from text and checked against what
// the console can send: channel lists ("1,3,5-8"), key assignments ("2:3", "scene:4",
// "disabled"), rates and input modes by their names on the console's lists. Each reader gives
// the value, or what is wrong with the text.

#include "plan/site_plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plan {

inline constexpr int kMinAddress = 1;
inline constexpr int kMaxAddress = 247;
inline constexpr int kChannels = 16;
inline constexpr int kMaxScene = 50;

template <typename T> using Read = std::variant<T, std::string>; // the value, or the error

// "1,3,5-8" (spaces allowed around items): the numbers listed, each from `low` to `high`,
// ascending without repeats. `what` names one in messages: "channel", "address".
Read<std::vector<int>> ReadNumberList(std::string_view text, int low, int high, const char* what);

// "1,3,5-8" (as ReadNumberList reads it), "none" for no channel, "all" for every one.
Read<std::uint16_t> ReadChannels(std::string_view text);
// "1,3,5-8", "none" or "all": the form ReadChannels reads back.
std::string ChannelsText(std::uint16_t mask);

// "2:3" (module 2, channel 3), "scene:4" (the module box at "scene", the channel box at 4),
// "3:disabled", "scene" or "disabled" (both boxes at their first items).
Read<Key> ReadKey(std::string_view text);
std::string KeyText(const Key& key);

// A rate of the devices' own lists (9600 to 115200), as the index they send.
Read<int> ReadDeviceBaud(long long rate);
// One of the console's input modes by name ("rocker switch"), as the index it sends.
Read<int> ReadInputMode(std::string_view name);

// "COM3" or "com3": the port's number, from 1; nullopt for any other text.
std::optional<int> ComPortNumber(std::string_view name);

// The parts of `text` between the separators ("a/b/" is "a", "b", "").
std::vector<std::string_view> SplitAt(std::string_view text, char separator);

// A port given by its device's path ("/dev/serial/by-id/usb-..."), which stays the same when an
// adapter is plugged in again; the port map gives it a COM number when it is opened.
bool IsDevicePath(std::string_view port);

// An MQTT broker: "mqtt://host:port" or "mqtts://host:port" (TLS); the port may be left out
// (1883, 8883).
struct Broker {
    bool tls = false;
    std::string host;
    int port = 1883;
};
Read<Broker> ReadBroker(std::string_view url);

Read<int> ReadAddress(long long value);
Read<int> ReadScene(long long value);

} // namespace plan
