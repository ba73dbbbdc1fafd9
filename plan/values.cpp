/*
 * Turns the text of a plan or of relay-ctl's command line into checked values, each reader
 * returning a Read<T> that holds either the value or a message naming what is wrong. Small helpers
 * build on one another: Trimmed strips spaces, Number takes a whole decimal, InRange checks
 * bounds, and ListedNumber combines them for one list item. ReadNumberList feeds ReadChannels,
 * ReadKey relies on ReadAddress and ReadScene, and rates and input modes become their index in
 * frame's lists. ChannelsText and KeyText write values back in the form the readers accept; no
 * state is shared between calls.
 */
#include "plan/values.h"

#include "frame/device_baud_rates.h"
#include "frame/device_input_modes.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace plan {
namespace {

// Only spaces are stripped; a tab stays and makes the text fail as a number.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// A whole decimal number, nothing else.
std::optional<long long> Number(std::string_view text) {
    long long value = 0;
    // from_chars accepts a leading '-' but not '+', so "-3" reads as -3 and is left to the range
    // check, while "+3" fails.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The empty check matters: without it, an empty string would fail only through ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// For example, InRange(300, 1, 247, "address") gives "address 300 is outside 1 to 247".
Read<int> InRange(long long value, int low, int high, const char* what) {
    if (value < low || value > high) {
        return std::string(what) + " " + std::to_string(value) + " is outside " +
               std::to_string(low) + " to " + std::to_string(high);
    }
    return static_cast<int>(value);
}

Read<int> ListedNumber(std::string_view text, int low, int high, const char* what) {
    const auto n = Number(Trimmed(text));
    if (!n) {
        // The message quotes the item as written, spaces included.
        return "\"" + std::string(text) + "\" is no " + what + " number";
    }
    return InRange(*n, low, high, what);
}

} // namespace

Read<std::vector<int>> ReadNumberList(std::string_view text, int low, int high, const char* what) {
    const std::string_view whole = Trimmed(text);
    std::vector<int> numbers;
    std::size_t at = 0;
    // Using <= reads the item after the last comma. A trailing comma, or empty text, leaves an
    // empty item that fails as "\"\" is no channel number". With "1,3,5-8" the items are "1", "3"
    // and "5-8"; the last comma search yields size(), so at goes past the end.
    while (at <= whole.size()) {
        const std::size_t comma = std::min(whole.find(',', at), whole.size());
        const std::string_view item = whole.substr(at, comma - at);
        // Any dash splits the item, so a list item can never be negative: "-3" gives an empty
        // first half.
        const std::size_t dash = item.find('-');
        const auto first = ListedNumber(item.substr(0, dash), low, high, what);
        if (const auto* error = std::get_if<std::string>(&first)) {
            return *error;
        }
        int last = std::get<int>(first);
        if (dash != std::string_view::npos) {
            const auto to = ListedNumber(item.substr(dash + 1), low, high, what);
            if (const auto* error = std::get_if<std::string>(&to)) {
                return *error;
            }
            last = std::get<int>(to);
            if (last < std::get<int>(first)) {
                return "the range " + std::string(Trimmed(item)) + " runs backwards";
            }
        }
        // Both ends have passed the range check, so the expansion is at most high - low + 1
        // numbers.
        for (int n = std::get<int>(first); n <= last; ++n) {
            numbers.push_back(n);
        }
        at = comma + 1;
    }
    // Overlaps and repeats collapse: "3,1-3" gives 1, 2, 3.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

Read<std::uint16_t> ReadChannels(std::string_view text) {
    const std::string_view whole = Trimmed(text);
    // "none" and "all" are matched before the empty check, so only an empty list is an error.
    if (whole == "none") {
        return std::uint16_t{0};
    }
    if (whole == "all") {
        return std::uint16_t{0xFFFF};
    }
    if (whole.empty()) {
        return std::string("an empty channel list (\"none\" says no channel)");
    }
    const auto channels = ReadNumberList(whole, 1, kChannels, "channel");
    if (const auto* error = std::get_if<std::string>(&channels)) {
        return *error;
    }
    // Channel n sets bit n-1: "1,3,5-8" gives bits 0, 2 and 4-7, so 0xF5.
    unsigned mask = 0;
    for (const int channel : std::get<std::vector<int>>(channels)) {
        mask |= 1u << (channel - 1);
    }
    return static_cast<std::uint16_t>(mask);
}

std::string ChannelsText(std::uint16_t mask) {
    if (mask == 0) {
        return "none";
    }
    if (mask == 0xFFFF) {
        return "all";
    }
    std::string text;
    // Channels are read in runs of set bits. For 0xF5, channel 1 stands alone and so does 3, then
    // 5 runs to 8, which gives "1,3,5-8", the text ReadChannels turns back into 0xF5.
    for (int channel = 1; channel <= kChannels;) {
        if ((mask >> (channel - 1) & 1u) == 0) {
            ++channel;
            continue;
        }
        int last = channel;
        // mask >> last tests the bit of channel last+1, the channel after the run's current end.
        while (last < kChannels && (mask >> last & 1u) != 0) {
            ++last;
        }
        text += (text.empty() ? "" : ",") + std::to_string(channel);
        if (last > channel) {
            text += "-" + std::to_string(last);
        }
        channel = last + 1;
    }
    return text;
}

Read<Key> ReadKey(std::string_view text) {
    text = Trimmed(text);
    // Both words give Key{} (module 0, channel 0), as does "scene:disabled".
    if (text == "scene" || text == "disabled") {
        return Key{};
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return "\"" + std::string(text) +
               "\" is no key assignment: MODULE:CHANNEL, scene:N, scene or disabled";
    }
    const std::string_view module = Trimmed(text.substr(0, colon));
    const std::string_view channel = Trimmed(text.substr(colon + 1));
    Key key;
    // "scene" leaves module at 0, which makes the channel part a scene number from 1 to kMaxScene
    // rather than a channel.
    if (module != "scene") {
        const auto address = Number(module);
        if (!address) {
            return "\"" + std::string(module) + "\" is no module address (or \"scene\")";
        }
        const auto checked = ReadAddress(*address);
        if (const auto* error = std::get_if<std::string>(&checked)) {
            return *error;
        }
        key.module = std::get<int>(checked);
    }
    if (channel != "disabled") {
        const auto n = Number(channel);
        if (!n) {
            return "\"" + std::string(channel) + "\" is no channel (or \"disabled\")";
        }
        // A key on a module drives one of its channels; a scene key names a scene.
        const auto checked = key.module == 0 ? ReadScene(*n) : InRange(*n, 1, kChannels, "channel");
        if (const auto* error = std::get_if<std::string>(&checked)) {
            return *error;
        }
        key.channel = std::get<int>(checked);
    }
    return key;
}

std::string KeyText(const Key& key) {
    // Key{} always prints as "disabled", so "scene" and "scene:disabled" also come back as
    // "disabled".
    if (key == Key{}) {
        return "disabled";
    }
    return (key.module == 0 ? std::string("scene") : std::to_string(key.module)) + ":" +
           (key.channel == 0 ? std::string("disabled") : std::to_string(key.channel));
}

Read<int> ReadDeviceBaud(long long rate) {
    std::string rates;
    // The rate is compared as decimal text with each list entry. The list of rates for the message
    // is built during the same scan and is used only when no entry matches.
    for (std::size_t i = 0; i < frame::kDeviceBaudRates.size(); ++i) {
        if (std::to_string(rate) == frame::kDeviceBaudRates[i]) {
            return static_cast<int>(i);
        }
        rates += (i == 0 ? "" : ", ") + std::string(frame::kDeviceBaudRates[i]);
    }
    return "baud rate " + std::to_string(rate) + " is none of " + rates;
}

Read<int> ReadInputMode(std::string_view name) {
    std::string names;
    for (std::size_t i = 0; i < frame::kDeviceInputModes.size(); ++i) {
        if (name == frame::kDeviceInputModes[i]) {
            return static_cast<int>(i);
        }
        names += (i == 0 ? "\"" : ", \"") + std::string(frame::kDeviceInputModes[i]) + "\"";
    }
    return "input mode \"" + std::string(name) + "\" is none of " + names;
}

std::optional<int> ComPortNumber(std::string_view name) {
    int number = 0;
    // Parsing starts at min(3, size) so a short name never reads past its end; the check below
    // rejects "COM", "COM0", "COM3x" and mixed case such as "Com3".
    const auto [end, ec] = std::from_chars(name.data() + std::min<std::size_t>(3, name.size()),
                                           name.data() + name.size(), number);
    if (name.size() <= 3 || !(name.starts_with("COM") || name.starts_with("com")) ||
        ec != std::errc() || end != name.data() + name.size() || number < 1) {
        return std::nullopt;
    }
    return number;
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    // n separators give n+1 parts, and empty text gives one empty part. When end is npos, substr
    // takes the rest.
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end - at));
        if (end == std::string_view::npos) {
            return parts;
        }
        at = end + 1;
    }
}

bool IsDevicePath(std::string_view port) {
    // A lone "/" is not taken as a path.
    return port.size() > 1 && port.front() == '/';
}

Read<Broker> ReadBroker(std::string_view url) {
    const std::string wrong = "broker \"" + std::string(url) +
                              "\" is no address such as \"mqtt://host:1883\" or "
                              "\"mqtts://host:8883\"";
    Broker broker;
    // The TLS default port is set here, so it stays unless the URL gives its own.
    if (url.starts_with("mqtts://")) {
        broker.tls = true;
        broker.port = 8883;
        url.remove_prefix(8);
    } else if (url.starts_with("mqtt://")) {
        url.remove_prefix(7);
    } else {
        return wrong;
    }
    std::string_view host = url;
    // In a bracketed IPv6 host the colons belong to the address, so the host ends at ']' and
    // anything after it must be the port.
    if (host.starts_with('[')) { // [::1]:1883
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) {
            return wrong;
        }
        host = url.substr(1, close - 1);
        url.remove_prefix(close + 1);
    } else {
        const std::size_t colon = url.find(':');
        host = url.substr(0, colon);
        // What is left is either empty or starts with ':'.
        url.remove_prefix(colon == std::string_view::npos ? url.size() : colon);
    }
    if (!url.empty()) {
        int port = 0;
        // Parsing starts after the ':', which is checked in the same condition.
        const auto [end, ec] = std::from_chars(url.data() + 1, url.data() + url.size(), port);
        if (url.front() != ':' || ec != std::errc() || end != url.data() + url.size() || port < 1 ||
            port > 65535) {
            return wrong;
        }
        broker.port = port;
    }
    if (host.empty() || host.find_first_of("/?#@ []") != std::string_view::npos) {
        return wrong;
    }
    broker.host = std::string(host);
    return broker;
}

Read<int> ReadAddress(long long value) {
    return InRange(value, kMinAddress, kMaxAddress, "address");
}

Read<int> ReadScene(long long value) {
    return InRange(value, 1, kMaxScene, "scene");
}

} // namespace plan
