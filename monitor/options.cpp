/*
 * Parses the command line in one pass into Options, or stops at the first problem with a message.
 * An argument starting with "--" may carry its value after '='; otherwise --baud and --record take
 * the next argument. The first argument that is no option names the source: a port when it reads
 * as COM or com followed by digits, otherwise a file or "-". Checks that need every argument run
 * after the loop, and a repeated option keeps its last value.
 */
#include "monitor/options.h"

#include "platform/pcomm/sio.h"

#include <algorithm>
#include <charconv>

namespace monitor {
namespace {

constexpr int kMaxCom = 65535;

// The whole text must be a number: "12x" stops early, "" and "+5" fail to parse, and too large a
// value overflows, each giving nullopt; a leading minus is accepted and left to the caller's range
// check.
std::optional<long> Number(std::string_view text) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "COM3" or "com3": a port name, whose number is then checked.
bool IsPortName(std::string_view text) {
    // "COM" alone is too short, and "Com3" or "COMA" are no port names, so they become file names;
    // "COM0" passes here and fails the range check later.
    return text.size() >= 4 && (text.starts_with("COM") || text.starts_with("com")) &&
           text.substr(3).find_first_not_of("0123456789") == std::string_view::npos;
}

// A rate of the serial library's code table.
bool KnownRate(long rate) {
    return std::any_of(sio::kBaudRates.begin(), sio::kBaudRates.end(),
                       [rate](unsigned known) { return static_cast<long>(known) == rate; });
}

// "50 75 ... 921600"
std::string KnownRates() {
    std::string text;
    for (const unsigned rate : sio::kBaudRates) {
        text += (text.empty() ? "" : " ") + std::to_string(rate);
    }
    return text;
}

} // namespace

const char* const kUsage =
    "usage: relay-bus-monitor COM<N> [--baud RATE] [--json] [--record FILE]\n"
    "       relay-bus-monitor FILE|- [--baud RATE] [--json] [--record FILE]\n"
    "       relay-bus-monitor --list-ports\n"
    "\n"
    "Listens to a serial line without ever writing to it, and shows every frame on it: its time,\n"
    "the time since the line before, the address, what it says, its bytes and its CRC. Counts\n"
    "per address go to standard error while it runs (on a terminal) and to the output at the\n"
    "end (Ctrl-C, or the end of the input).\n"
    "  COM<N>          the port to listen to, opened through DLL/PCOMM.DLL as the console does\n"
    "  FILE            a record made with --record, or raw bytes; - reads standard input\n"
    "  --baud RATE     the line's rate, 50 to 921600 (default 9600; a record names its own);\n"
    "                  auto: on a port, each of the devices' rates in turn, at most 2 s each\n"
    "  --json          one JSON object per line instead of text\n"
    "  --record FILE   also write every read, with its time, to FILE\n"
    "  --list-ports    print the COM ports as the console lists them, and exit\n"
    "  --help          this text\n";

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    Options options;
    bool have_source = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        // Only arguments starting with "--" are split at the first '=': "--baud=19200" gives name
        // "--baud" and value "19200", while a file named "a=b" stays whole.
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != name.npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const bool takes_value = name == "--baud" || name == "--record";
        if (takes_value && !value) {
            if (i + 1 == args.size()) {
                return {std::nullopt, std::string(name) + " needs a value"};
            }
            // The next argument is taken as the value even when it begins with "--", and the loop
            // skips it.
            value = args[++i];
        } else if (!takes_value && value) {
            return {std::nullopt, std::string(name) + " takes no value"};
        }

        // auto is tested before the number parse, which would reject it.
        if (name == "--baud" && *value == "auto") {
            options.baud_auto = true;
            options.baud_given = true;
        } else if (name == "--baud") {
            const auto rate = Number(*value);
            if (!rate || !KnownRate(*rate)) {
                return {std::nullopt,
                        "--baud " + std::string(*value) + ": expected one of " + KnownRates()};
            }
            options.baud = static_cast<unsigned>(*rate);
            options.baud_given = true;
        } else if (name == "--record") {
            // An empty value gets here only as "--record=" or as an empty next argument.
            if (value->empty()) {
                return {std::nullopt, "--record needs a file name"};
            }
            options.record = *value;
        } else if (name == "--json") {
            options.json = true;
        } else if (name == "--list-ports") {
            options.list_ports = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name.starts_with("--")) {
            return {std::nullopt, "unknown argument " + std::string(args[i])};
        } else if (have_source) {
            return {std::nullopt, "one port or input only: " + std::string(args[i])};
        } else {
            have_source = true;
            if (!IsPortName(name)) {
                options.input = name;
                continue;
            }
            const auto number = Number(name.substr(3));
            if (!number || *number < 1 || *number > kMaxCom) {
                return {std::nullopt, std::string(name) + ": expected COM1 to COM65535"};
            }
            options.com = static_cast<int>(*number);
        }
    }
    // --list-ports and --help need no source, so either is accepted alone.
    if (!have_source && !options.list_ports && !options.help) {
        return {std::nullopt, "a port (COM<N>), a file or - is needed"};
    }
    if (options.baud_auto && !options.com) {
        return {std::nullopt, "--baud auto listens to a live port at each rate in turn; give a "
                              "file's rate as a number"};
    }
    return {options, {}};
}

} // namespace monitor
