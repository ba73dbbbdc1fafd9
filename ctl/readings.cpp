/*
 * Turns the answer that decided a step into what a read brought back. Answer parses the deciding
 * frame only when the outcome is Answered. Each reader then accepts a single message kind of an
 * exact size and gives nothing for anything else. The key map is taken as byte pairs, and the
 * channel words as big-endian 16-bit values.
 */
#include "ctl/readings.h"

#include "bus/layout.h"
#include "plan/values.h"

#include <variant>

namespace ctl {
namespace {

constexpr std::size_t kControlBytes = 6; // enables, states, 0x00C9

// The message of the frame that answered the step, when one did.
std::optional<bus::Message> Answer(const line::Result& result) {
    const line::Heard* deciding = result.Deciding();
    if (result.outcome != line::Outcome::Answered || deciding == nullptr) {
        return std::nullopt;
    }
    return bus::Parse(deciding->bytes);
}

} // namespace

std::optional<plan::Keys> KeysRead(const line::Result& result) {
    const auto answer = Answer(result);
    const auto* command = answer ? std::get_if<bus::Command>(&*answer) : nullptr;
    // Any payload size other than kKeyMapSize is refused; key k takes the byte pair at 2k and
    // 2k+1, so key 1 reads bytes 2 and 3.
    if (command == nullptr || command->payload.size() != bus::kKeyMapSize) {
        return std::nullopt;
    }
    plan::Keys keys{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        keys[k] = {command->payload[2 * k], command->payload[2 * k + 1]};
    }
    return keys;
}

std::optional<ChannelsRead> ChannelsReadOf(const line::Result& result) {
    const auto answer = Answer(result);
    const auto* read = answer ? std::get_if<bus::ReadResponse>(&*answer) : nullptr;
    if (read == nullptr || read->data.size() != kControlBytes) {
        return std::nullopt;
    }
    // The high byte comes first, so data 0x00 0x05 gives 5. Of the six bytes, only the first four
    // are read: enables at 0, then states at 2.
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(read->data[at] << 8 | read->data[at + 1]);
    };
    return ChannelsRead{word(0), word(2)};
}

std::string ChannelsText(const ChannelsRead& read) {
    return "enabled " + plan::ChannelsText(read.enables) + ", on " +
           plan::ChannelsText(read.states);
}

} // namespace ctl
