#include "bus/words.h"

#include <array>

namespace bus {
namespace {

constexpr int kChannels = 16;

bool On(std::uint16_t mask, int channel) {
    return (mask & frame::BitValue(channel - 1)) != 0;
}

} // namespace

std::string ChannelList(std::uint16_t mask) {
    std::string text;
    for (int channel = 1; channel <= kChannels; ++channel) {
        if (!On(mask, channel)) {
            continue;
        }
        int last = channel;
        while (last < kChannels && On(mask, last + 1)) {
            ++last;
        }
        if (!text.empty()) {
            text += ' ';
        }
        if (last - channel >= 2) {
            text += std::to_string(channel) + "-" + std::to_string(last);
            channel = last;
        } else {
            text += std::to_string(channel);
        }
    }
    return text.empty() ? "none" : text;
}

std::string ChannelSummary(std::uint16_t states, std::uint16_t enables) {
    return "on " + ChannelList(states) + ", enabled " + ChannelList(enables);
}

std::optional<std::string> BaudName(std::uint8_t index) {
    static constexpr std::array<const char*, 5> kNames{"9600", "19200", "38400", "57600", "115200"};
    if (index >= kNames.size()) {
        return std::nullopt;
    }
    return kNames[index];
}

std::optional<std::string> InputName(std::uint8_t index) {
    static constexpr std::array<const char*, 3> kNames{"reset switch", "rocker switch",
                                                       "report data"};
    if (index >= kNames.size()) {
        return std::nullopt;
    }
    return kNames[index];
}

} // namespace bus
