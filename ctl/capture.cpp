/*
 * Builds a plan's text from a scan's steps and their results, matched by index. The step's first
 * byte gives the device's address, and the step's baud, or the line's when it is 0, gives its
 * rate. A result carrying a key map becomes a switch table with a keys line, and a result carrying
 * read channels becomes a module table with those channels as a comment. A kind and address
 * already seen is skipped. The output is a header and [line] table, then every module, then every
 * switch; there is nothing when none was found.
 */
#include "ctl/capture.h"

#include "ctl/readings.h"
#include "plan/values.h"

#include <set>
#include <utility>
#include <variant>

namespace ctl {
namespace {

std::string RatesText(const std::vector<unsigned>& bauds) {
    std::string text;
    for (std::size_t i = 0; i < bauds.size(); ++i) {
        // One rate prints alone, two as "9600 and 19200", and more as "9600, 19200 and 38400".
        text += (i == 0 ? "" : i + 1 == bauds.size() ? " and " : ", ") + std::to_string(bauds[i]);
    }
    return text;
}

std::string Header(const CaptureContext& c) {
    return "# The site as relay-ctl found it on " + c.port + " at " + tool::IsoText(c.when) +
           ":\n# a scan of addresses " + std::to_string(c.range.from) + " to " +
           std::to_string(c.range.to) + " at " + RatesText(c.range.bauds) +
           " baud. Each switch's key map is as\n# it was read. A module's power-on channels, "
           "scenes and input mode cannot be read back, so\n# none is given; a module that "
           "answers no standard read is not found, and not here.\n"
           "[line]\nport = \"" +
           c.port + "\"\nbaud = " + std::to_string(c.baud) + "\n";
}

std::string Device(const char* table, int address, unsigned baud, unsigned line_baud) {
    std::string text =
        "\n[[" + std::string(table) + "]]\naddress = " + std::to_string(address) + "\n";
    // A device's baud is written only when it differs from the line's, so the line's rate applies
    // by default.
    if (baud != line_baud) {
        text += "baud = " + std::to_string(baud) + "\n";
    }
    return text;
}

// The key map as a plan gives it; a key the console's lists cannot give (a switch fresh from the
// factory may hold anything) is written disabled, what was read said in a comment above.
std::string KeysLine(const plan::Keys& keys) {
    std::string comments;
    std::string text = "keys = { ";
    for (std::size_t k = 0; k < keys.size(); ++k) {
        std::string key = plan::KeyText(keys[k]);
        // Each key's text is read back as a plan would read it; when that yields a string rather
        // than a key, the key is written disabled and the raw module and channel are kept in a
        // comment.
        if (std::holds_alternative<std::string>(plan::ReadKey(key))) {
            comments += "# key " + std::to_string(k + 1) + " read as module " +
                        std::to_string(keys[k].module) + ", channel " +
                        std::to_string(keys[k].channel) + ", which no plan can give: disabled\n";
            key = "disabled";
        }
        text += (k == 0 ? "" : ", ") + std::to_string(k + 1) + " = \"" + key + "\"";
    }
    return comments + text + " }\n";
}

} // namespace

std::optional<std::string> CapturedPlan(const CaptureContext& context,
                                        const std::vector<line::Step>& steps,
                                        const std::vector<line::Result>& results) {
    std::string modules;
    std::string switches;
    std::set<std::pair<bool, int>> found; // switch or module, and address
    // Only as many results as there are steps are used, and the other way round.
    for (std::size_t i = 0; i < results.size() && i < steps.size(); ++i) {
        const int address = steps[i].bytes[0];
        const unsigned baud = steps[i].baud != 0 ? steps[i].baud : context.baud;
        // The set's insert returns false for a repeat, so a device found again at another rate
        // adds no second table.
        if (const auto keys = KeysRead(results[i]); keys && found.insert({true, address}).second) {
            switches += Device("switch", address, baud, context.baud) + KeysLine(*keys);
        } else if (const auto channels = ChannelsReadOf(results[i]);
                   channels && found.insert({false, address}).second) {
            modules += Device("module", address, baud, context.baud) + "# " +
                       ChannelsText(*channels) + " when captured\n";
        }
    }
    // No switch or module among the results gives no plan at all, not an empty one.
    if (found.empty()) {
        return std::nullopt;
    }
    return Header(context) + modules + switches;
}

} // namespace ctl
