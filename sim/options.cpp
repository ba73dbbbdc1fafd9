/*
 * Turns the arguments into Options one at a time, taking "--name value" or "--name=value", and
 * stops at the first bad argument with a message that kUsage follows. Number reads plain integers
 * in a range, AddressList reads lists the way site plans read them, and Flip reads
 * ADDRESS:CHANNEL@MS. After the loop, without --plan, --silent and --flip are checked against the
 * listed devices. With --plan, those checks wait for the plan's devices and use the same two check
 * functions.
 */
#include "sim/options.h"

#include "plan/values.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace sim {
namespace {

// COM numbers end at 255, the same limit as kLastCom in the link code.
constexpr long long kMaxCom = 255;
// 60000 ms, one minute, is the longest --answer-delay accepted.
constexpr long long kMaxAnswerDelayMs = 60'000;
// 4294967295 is the largest value options.seed, a std::uint32_t, can hold.
constexpr long long kMaxSeed = 0xFFFFFFFF;

// from_chars takes a leading '-' but no '+' or spaces, and the whole text must be used. So "12x"
// fails, and Number("300", 1, 255) is nullopt because it is out of range.
std::optional<long long> Number(std::string_view text, long long min, long long max) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min ||
        value > max) {
        return std::nullopt;
    }
    return value;
}

// "1-3", "1,4,7" or a mix: "1-3,7", as a plan's lists are read.
std::optional<std::vector<frame::Byte>> AddressList(std::string_view text) {
    // Any result of ReadNumberList other than the vector of ints gives nullopt, so that result's
    // own text is not shown. The caller's "expected ..." message is shown instead.
    const auto read = plan::ReadNumberList(text, plan::kMinAddress, plan::kMaxAddress, "address");
    const auto* numbers = std::get_if<std::vector<int>>(&read);
    if (numbers == nullptr) {
        return std::nullopt;
    }
    std::vector<frame::Byte> addresses;
    for (const int address : *numbers) {
        // The list is already limited to kMinAddress..kMaxAddress by ReadNumberList.
        addresses.push_back(static_cast<frame::Byte>(address));
    }
    return addresses;
}

// "3:5@1500": module 3's channel 5 at 1500 ms.
std::optional<ChannelFlip> Flip(std::string_view text) {
    // Uses the first ':' and the first '@', and '@' before ':' fails. For "3:5@1500": colon is 1
    // and at is 3, so the address is "3", the channel is "5" (length at - colon - 1 = 1) and ms is
    // "1500". A second ':' or '@' lands inside a piece, so Number rejects it: "3:5@1@2" gives ms
    // "1@2".
    const std::size_t colon = text.find(':');
    const std::size_t at = text.find('@');
    if (colon == text.npos || at == text.npos || at < colon) {
        return std::nullopt;
    }
    const auto address = Number(text.substr(0, colon), plan::kMinAddress, plan::kMaxAddress);
    const auto channel = Number(text.substr(colon + 1, at - colon - 1), 1, plan::kChannels);
    const auto ms = Number(text.substr(at + 1), 0, kMaxAtMs);
    if (!address || !channel || !ms) {
        return std::nullopt;
    }
    return ChannelFlip{static_cast<frame::Byte>(*address), static_cast<int>(*channel),
                       std::chrono::milliseconds(*ms)};
}

} // namespace

const char* const kUsage =
    "usage: relay-bus-sim [--com N] [--modules LIST] [--switches LIST] [--tap] [--quiet]\n"
    "                     [--answer-delay MS] [--paced] [--silent LIST] [--drop PERCENT]\n"
    "                     [--seed N] [--modbus-reads] [--rates] [--foreign FILE]\n"
    "                     [--flip ADDRESS:CHANNEL@MS]...\n"
    "       relay-bus-sim --plan PLAN [--com N] [--tap] [--quiet] [--answer-delay MS]\n"
    "                     [--paced] [--silent LIST] [--drop PERCENT] [--seed N] [--modbus-reads]\n"
    "                     [--foreign FILE] [--flip ADDRESS:CHANNEL@MS]...\n"
    "       relay-bus-sim --list-ports\n"
    "\n"
    "Simulates relay modules and wall switches on a pseudo-terminal linked as COM<N>.\n"
    "  --com N            link the line as COM<N> (1-255; default: first free from 90)\n"
    "  --modules LIST     relay module addresses, e.g. 1-3 or 1,4,7 (1-247; default 1)\n"
    "  --switches LIST    switch addresses, the same way (default 1)\n"
    "  --switch ADDR      one switch at ADDR: --switches ADDR\n"
    "  --plan PLAN        exactly the devices of the site plan PLAN, each at its address and\n"
    "                     its current rate, with --rates; the plan's port is not used\n"
    "  --tap              also link a second port that carries a copy of everything on the\n"
    "                     bus, both directions, for a listener such as relay-bus-monitor\n"
    "  --quiet            no line per frame\n"
    "  --answer-delay MS  wait MS milliseconds (0-60000) before each answer\n"
    "  --paced            bytes cross the line at its rate, 10 bits a byte, both ways\n"
    "  --silent LIST      the devices at these addresses act on frames but never answer\n"
    "  --drop PERCENT     lose this share of the answers (0-100), drawn from --seed\n"
    "  --seed N           the draw of --drop (0-4294967295; default 1): the same seed and\n"
    "                     the same frames lose the same answers\n"
    "  --modbus-reads     modules answer function 3 reads of registers 0x001F-0x0021, and\n"
    "                     other standard Modbus requests with exception 01\n"
    "  --rates            each device listens at its own rate, 9600 at start, moved by its\n"
    "                     set-baud command after its answer; without it, every device hears\n"
    "                     every rate\n"
    "  --foreign FILE     another master on the line: FILE's lines \"MS HEX...\" send the\n"
    "                     frame HEX, its CRC appended, MS milliseconds after the port is\n"
    "                     first opened, once the line is quiet; the devices act and answer\n"
    "  --flip ADDRESS:CHANNEL@MS\n"
    "                     MS milliseconds after the port is first opened, the module at\n"
    "                     ADDRESS switches CHANNEL (1-16) over, with nothing on the line;\n"
    "                     may be given several times\n"
    "  --list-ports       print the COM ports as the console lists them, and exit\n"
    "  --help             this text\n";

ParsedOptions ParseOptions(std::span<const std::string_view> args) {
    Options options;
    std::string_view device_option; // the last of --modules, --switch, --switches given
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        // Only arguments starting with "--" are split at '=', so "-h" and bare words never are.
        // "--com=91" gives name "--com" and value "91". "--com=" gives an empty value, which the
        // checks below reject.
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != name.npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const bool takes_value = name == "--com" || name == "--modules" || name == "--switch" ||
                                 name == "--switches" || name == "--plan" || name == "--silent" ||
                                 name == "--answer-delay" || name == "--drop" || name == "--seed" ||
                                 name == "--foreign" || name == "--flip";
        // A value taken from the next argument is used as it is, even one starting with "--":
        // "--plan --tap" reads "--tap" as the plan's file.
        if (takes_value && !value) {
            if (i + 1 == args.size()) {
                return {std::nullopt, std::string(name) + " needs a value"};
            }
            value = args[++i];
        } else if (!takes_value && value) {
            return {std::nullopt, std::string(name) + " takes no value"};
        }
        // bad and list are called only for options that take a value, so *value is always set when
        // they run.
        const auto bad = [&](const char* expected) {
            return ParsedOptions{std::nullopt, std::string(name) + " " + std::string(*value) +
                                                   ": expected " + expected};
        };
        const auto list = [&](std::vector<frame::Byte>& into) {
            auto addresses = AddressList(*value);
            if (addresses) {
                into = std::move(*addresses);
            }
            return addresses.has_value();
        };

        // Recorded before its value is checked; only the last such name is kept, for the --plan
        // conflict message below.
        if (name == "--modules" || name == "--switch" || name == "--switches") {
            device_option = name;
        }

        if (name == "--com") {
            const auto com = Number(*value, 1, kMaxCom);
            if (!com) {
                return bad("a COM number 1-255");
            }
            options.com = static_cast<int>(*com);
        } else if (name == "--modules" || name == "--switches" || name == "--silent") {
            auto& into = name == "--modules"    ? options.modules
                         : name == "--switches" ? options.switches
                                                : options.silent;
            if (!list(into)) {
                return bad("addresses 1-247 like 1-3 or 1,4,7");
            }
        } else if (name == "--switch") {
            const auto address = Number(*value, plan::kMinAddress, plan::kMaxAddress);
            if (!address) {
                return bad("an address 1-247");
            }
            // --switch replaces the whole switch list, so the last of --switch and --switches
            // given wins.
            options.switches = {static_cast<frame::Byte>(*address)};
        } else if (name == "--plan") {
            if (value->empty()) {
                return bad("a site plan's file");
            }
            options.plan = std::string(*value);
        } else if (name == "--answer-delay") {
            const auto ms = Number(*value, 0, kMaxAnswerDelayMs);
            if (!ms) {
                return bad("milliseconds 0-60000");
            }
            options.answer_delay = std::chrono::milliseconds(*ms);
        } else if (name == "--drop") {
            const auto percent = Number(*value, 0, 100);
            if (!percent) {
                return bad("a percentage 0-100");
            }
            options.drop_percent = static_cast<unsigned>(*percent);
        } else if (name == "--seed") {
            const auto seed = Number(*value, 0, kMaxSeed);
            if (!seed) {
                return bad("a number 0-4294967295");
            }
            options.seed = static_cast<std::uint32_t>(*seed);
        } else if (name == "--foreign") {
            if (value->empty()) {
                return bad("a file of frames");
            }
            options.foreign = std::string(*value);
        } else if (name == "--flip") {
            const auto flip = Flip(*value);
            if (!flip) {
                return bad("ADDRESS:CHANNEL@MS, an address 1-247, a channel 1-16 and "
                           "milliseconds 0-86400000");
            }
            // Unlike the lists, --flip adds to what came before: repeated flips build up in
            // command-line order.
            options.flips.push_back(*flip);
        } else if (name == "--paced") {
            options.paced = true;
        } else if (name == "--modbus-reads") {
            options.modbus_reads = true;
        } else if (name == "--rates") {
            options.rates = true;
        } else if (name == "--quiet") {
            options.quiet = true;
        } else if (name == "--tap") {
            options.tap = true;
        } else if (name == "--list-ports") {
            options.list_ports = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else {
            // Anything unmatched, a bare word included, ends the parse. The message quotes the
            // full argument, including any "=value".
            return {std::nullopt, "unknown argument " + std::string(args[i])};
        }
    }
    // These checks run after the loop, so they see the final values whatever the order of the
    // options.
    if (options.plan) {
        if (!device_option.empty()) {
            return {std::nullopt,
                    "--plan and " + std::string(device_option) +
                        " do not go together: the plan lists the devices to simulate"};
        }
        // A plan gives each device its rate; without the rates it would mean nothing.
        options.rates = true;
    } else {
        // Modules and switches default to address 1 each, so "--silent 2" given alone fails with
        // "no device at address 2".
        const auto devices = DevicesAt(options.modules, options.switches);
        std::string error = SilentWithoutDevice(options.silent, devices);
        if (error.empty()) {
            error = FlipWithoutModule(options.flips, devices);
        }
        if (!error.empty()) {
            return {std::nullopt, std::move(error)};
        }
    }
    return {options, {}};
}

// Returns on the first address, in the order of `silent`, that has no device; a device of either
// kind counts.
std::string SilentWithoutDevice(std::span<const frame::Byte> silent,
                                std::span<const DeviceSpec> devices) {
    for (const frame::Byte address : silent) {
        if (std::ranges::find(devices, address, &DeviceSpec::address) == devices.end()) {
            return "--silent: no device at address " + std::to_string(address);
        }
    }
    return {};
}

// Only modules count here: with just a switch at address 1, the flip 1:2@0 fails.
std::string FlipWithoutModule(std::span<const ChannelFlip> flips,
                              std::span<const DeviceSpec> devices) {
    for (const ChannelFlip& flip : flips) {
        const auto module = std::ranges::find_if(devices, [&flip](const DeviceSpec& d) {
            return d.kind == DeviceKind::Module && d.address == flip.address;
        });
        if (module == devices.end()) {
            return "--flip: no module at address " + std::to_string(flip.address);
        }
    }
    return {};
}

} // namespace sim
