/*
 * Turns one MQTT message, given as its topic below the base and its payload, into a Request or
 * into the text of why it is refused. ReadRequest picks the kind from the topic's levels:
 * maintenance/set and trace/set take an ON/OFF payload, scene/N/trigger takes its number from the
 * topic, and the two module topics are checked against the plan's modules. A whole-module payload
 * goes through ChannelsJson, a small JSON reader for the on/off object. ForModule is the last
 * check for both module forms: the channels must not clash, must be in use, and must not be empty.
 */
#include "gateway/request.h"

#include "plan/values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>

namespace gateway {
namespace {

// Accepts only a plain positive decimal that fits in an int. "0", "07", "+3", " 3" and "3a" all
// give nullopt, and so does a value too big for an int, because from_chars reports that as an
// error.
std::optional<int> Number(std::string_view text) {
    int number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The empty check must come first in this chain, because front() on an empty view is not
    // allowed.
    if (text.empty() || text.front() < '1' || text.front() > '9' || ec != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// Strips spaces, tabs, CR and LF from both ends, so an "ON\r\n" sent by a terminal is still read.
std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "ON" or "OFF", any case; also "1"/"0" and "true"/"false" as switches are often sent.
std::optional<bool> OnOff(std::string_view payload) {
    std::string word(Trimmed(payload));
    // Each char goes through unsigned char before toupper, because a negative char value passed to
    // toupper is undefined behaviour. Only the listed words are accepted after folding, so "yes"
    // is refused.
    std::ranges::transform(word, word.begin(), [](unsigned char c) { return std::toupper(c); });
    if (word == "ON" || word == "1" || word == "TRUE") {
        return true;
    }
    if (word == "OFF" || word == "0" || word == "FALSE") {
        return false;
    }
    return std::nullopt;
}

// {"on":[1,3],"off":[2]}: only these two keys, each an array of channel numbers.
class ChannelsJson {
  public:
    // Keeps only a view, so the payload must outlive the reader. The state is the read position
    // at_ and the keys seen so far. One reader reads one payload.
    explicit ChannelsJson(std::string_view text) : text_(text) {}

    // For {"on":[1,3],"off":[2]} this gives on = 0b101 and off = 0b010, with module still 0. The
    // caller fills in the module.
    std::variant<ChannelRequest, std::string> Read() {
        ChannelRequest request;
        if (!Take('{')) {
            return Wrong();
        }
        bool first = true;
        // "{}" is accepted here and comes back with both masks zero. ForModule then refuses it as
        // naming no channel.
        while (!Take('}')) {
            if (!first && !Take(',')) {
                return Wrong();
            }
            first = false;
            const auto key = Key();
            if (!key || !Take(':')) {
                return Wrong();
            }
            std::uint16_t* mask = *key == "on"    ? &request.on
                                  : *key == "off" ? &request.off
                                                  : nullptr;
            if (mask == nullptr) {
                // An unknown key is refused before the duplicate check, so its message names the
                // key itself.
                return "unknown key \"" + *key + "\": only \"on\" and \"off\"";
            }
            // A key given twice is refused. A channel repeated inside one array only sets the same
            // bit again.
            if (seen_.contains(*key)) {
                return "\"" + *key + "\" is given twice";
            }
            seen_.insert(*key);
            if (auto error = Channels(*mask); !error.empty()) {
                return error;
            }
        }
        // Trailing whitespace is allowed, but any other byte after the closing brace makes the
        // whole payload unreadable.
        Skip();
        if (at_ != text_.size()) {
            return Wrong();
        }
        return request;
    }

  private:
    static std::string Wrong() {
        return "not understood: send ON or OFF, or JSON such as {\"on\":[1,3],\"off\":[2]}";
    }
    void Skip() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }
    // Whitespace is skipped before every token, so it may appear between any two tokens.
    bool Take(char c) {
        Skip();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // A key without escapes: the only keys understood have none.
    std::optional<std::string> Key() {
        if (!Take('"')) {
            return std::nullopt;
        }
        // The key runs to the next quote. A key with a backslash is refused, so it is not read
        // wrongly as an escape.
        const std::size_t end = text_.find('"', at_);
        if (end == std::string_view::npos ||
            text_.substr(at_, end - at_).find('\\') != std::string_view::npos) {
            return std::nullopt;
        }
        std::string key(text_.substr(at_, end - at_));
        at_ = end + 1;
        return key;
    }
    // ORs each listed channel into the mask. Leading zeros pass here ("01" reads as 1), unlike
    // topic numbers. A sign, a decimal point or an overflow leaves from_chars short or failing,
    // which returns Wrong.
    std::string Channels(std::uint16_t& mask) {
        if (!Take('[')) {
            return Wrong();
        }
        bool first = true;
        while (!Take(']')) {
            if (!first && !Take(',')) {
                return Wrong();
            }
            first = false;
            Skip();
            const std::size_t start = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            const std::string_view digits = text_.substr(start, at_ - start);
            int channel = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), channel);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
                return Wrong();
            }
            // "0" passes the digit scan, so this range check is what refuses it.
            if (channel < 1 || channel > plan::kChannels) {
                return "channel " + std::string(digits) + " is outside 1 to 16";
            }
            // Channel n sets bit n-1: channel 3 gives 0b100.
            mask = static_cast<std::uint16_t>(mask | 1u << (channel - 1));
        }
        return {};
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::set<std::string> seen_;
};

// The checks run in this order: a channel both on and off, then a channel not in use, then nothing
// named. With on = 0b101, off = 0 and module channels 0b011, the unused bits are 0b100, and the
// reply names channel 3.
std::variant<Request, std::string> ForModule(const plan::Module& module, ChannelRequest request) {
    if (const std::uint16_t both = request.on & request.off; both != 0) {
        return "channel " + plan::ChannelsText(both) + " is asked both on and off";
    }
    if (const std::uint16_t unused = (request.on | request.off) & ~module.channels; unused != 0) {
        return "channel " + plan::ChannelsText(unused) + " is not in use on module " +
               std::to_string(module.address) +
               " (its channels: " + plan::ChannelsText(module.channels) + ")";
    }
    if ((request.on | request.off) == 0) {
        return std::string("no channel is named");
    }
    return Request{request};
}

} // namespace

std::variant<Request, std::string> ReadRequest(std::string_view topic, std::string_view payload,
                                               const plan::Site& site) {
    // Levels are split at '/', so "module/3/channel/2/set" has five levels.
    const std::vector<std::string_view> levels = plan::SplitAt(topic, '/');
    if (levels.size() == 2 && levels[1] == "set" &&
        (levels[0] == "maintenance" || levels[0] == "trace")) {
        const auto on = OnOff(payload);
        if (!on) {
            return std::string("not understood: send ON or OFF");
        }
        if (levels[0] == "trace") {
            return Request{TraceRequest{*on}};
        }
        return Request{MaintenanceRequest{*on}};
    }
    if (levels.size() == 3 && levels[0] == "scene" && levels[2] == "trigger") {
        const auto scene = Number(levels[1]);
        if (!scene || *scene < 1 || *scene > plan::kMaxScene) {
            return "scene \"" + std::string(levels[1]) + "\" is outside 1 to 50";
        }
        return Request{SceneRequest{*scene}};
    }
    if (levels.size() < 3 || levels[0] != "module") {
        return "topic \"" + std::string(topic) + "\" is not understood";
    }
    // An address that is not a number matches no module, and the reply quotes the level as it was
    // sent.
    const auto address = Number(levels[1]);
    const auto module = std::ranges::find_if(
        site.modules, [&](const plan::Module& m) { return address && m.address == *address; });
    if (module == site.modules.end()) {
        return "no module of the plan answers at \"" + std::string(levels[1]) + "\"";
    }
    if (levels.size() == 3 && levels[2] == "set") {
        auto request = ChannelsJson(payload).Read();
        if (auto* error = std::get_if<std::string>(&request)) {
            return std::move(*error);
        }
        ChannelRequest channels = std::get<ChannelRequest>(request);
        // The module number comes from the plan's module that matched, never from the payload.
        channels.module = module->address;
        return ForModule(*module, channels);
    }
    if (levels.size() == 5 && levels[2] == "channel" && levels[4] == "set") {
        const auto channel = Number(levels[3]);
        // Number already refuses 0 and leading zeros, so only the upper bound is left to test
        // here.
        if (!channel || *channel > plan::kChannels) {
            return "channel \"" + std::string(levels[3]) + "\" is outside 1 to 16";
        }
        const auto on = OnOff(payload);
        if (!on) {
            return std::string("not understood: send ON or OFF");
        }
        // For channel 2 with ON, mask = 0b10, giving on = 0b10 and off = 0. With OFF the same bit
        // goes into off instead.
        const auto mask = static_cast<std::uint16_t>(1u << (*channel - 1));
        return ForModule(*module, {module->address, *on ? mask : std::uint16_t{0},
                                   *on ? std::uint16_t{0} : mask});
    }
    return "topic \"" + std::string(topic) + "\" is not understood";
}

} // namespace gateway
