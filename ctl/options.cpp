// The one source that uses CLI11: every subcommand, its options and its help are here.
#include "ctl/options.h"

#include "frame/device_baud_rates.h"
#include "frame/hex_text.h"
#include "plan/values.h"
#include "platform/pcomm/sio.h"
#include "relay/relay_frames.h"
#include "switch/switch_frames.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace ctl {
namespace {

// Thrown by the readers of option values below: names the option and the value.
struct BadValue {
    // The message a user sees: ParseCommandLine catches BadValue and returns this text with status
    // 2, so each reader below puts the option and the offending value into it.
    std::string what;
};

// plan::Read<T> holds either the value or a std::string error. On an error this throws BadValue as
// "option value: error", such as "--on 1,x: <error>". Otherwise it returns the value.
template <typename T>
T Checked(const plan::Read<T>& read, const std::string& option, const std::string& value) {
    if (const auto* error = std::get_if<std::string>(&read)) {
        throw BadValue{option + " " + value + ": " + *error};
    }
    return std::get<T>(read);
}

// Reads a channel list such as "1,3,5-8" or "all" through plan::ReadChannels. A bad list is
// reported under the option name given, so --on and --enabled each name themselves.
std::uint16_t Channels(const std::string& option, const std::string& value) {
    return Checked(plan::ReadChannels(value), option, value);
}

// The rate is first checked by plan::ReadDeviceBaud, whose value is discarded. It throws for a
// rate a device cannot be moved to, so BaudIndex only ever sees a rate that check accepted.
frame::Byte BaudIndexOf(const std::string& option, unsigned rate) {
    Checked(plan::ReadDeviceBaud(rate), option, std::to_string(rate));
    return BaudIndex(rate);
}

// "KEY=ASSIGNMENT", KEY from 1 to 8.
void ReadKeys(const std::vector<std::string>& values, wall_switch::KeyMap& keys) {
    // Each value is split at its first '='. The digits before it must be exactly the key: "3x=2:5"
    // fails because from_chars stops before the '=', and " 3=..." fails because from_chars skips
    // no space. A key given twice keeps its last assignment. Keys not named keep whatever the map
    // held on entry.
    for (const std::string& value : values) {
        const std::size_t eq = value.find('=');
        int key = 0;
        const auto [end, ec] =
            std::from_chars(value.data(), value.data() + std::min(eq, value.size()), key);
        if (eq == std::string::npos || ec != std::errc() || end != value.data() + eq || key < 1 ||
            key > wall_switch::kKeyCount) {
            throw BadValue{"--key " + value + ": expected KEY=MODULE:CHANNEL with KEY from 1 to 8"};
        }
        // Everything after the '=' is read by plan::ReadKey. Its error names --key and the whole
        // value, such as "--key 3=x: ...".
        const plan::Key assigned = Checked(plan::ReadKey(value.substr(eq + 1)), "--key", value);
        // Keys are counted from 1 and the map from 0, so key 3 lands in keys[2].
        keys[static_cast<std::size_t>(key - 1)] = {Byte(assigned.module), Byte(assigned.channel)};
    }
}

// "01 FE EF 05 01 00 C9" or "01FEEF050100C9": read as the console reads its send box.
frame::Frame HexBytes(const std::string& text) {
    // ParseHexText reports trouble through a (message, title) callback. Here the callback only
    // records that a report came, and the text is dropped for one fixed message. An input that
    // yields no bytes, such as an empty argument, is refused as well.
    bool malformed = false;
    frame::Frame bytes =
        frame::ParseHexText(text, [&](const std::string& /*message*/,
                                      const std::string& /*title*/) { malformed = true; });
    if (malformed || bytes.empty()) {
        throw BadValue{"send " + text +
                       ": expected bytes as pairs of hex digits, such as \"01 FE EF 05 01 00 C9\""};
    }
    return bytes;
}

// "9600, 19200, 38400, 57600 or 115200": the rates a device can be moved to.
std::string DeviceRatesText() {
    // Joins the rates with ", " and puts " or " before the last. With three rates, i=0 adds
    // nothing, i=1 adds ", " and i=2 adds " or ", giving "a, b or c". A single rate comes out
    // alone.
    std::string text;
    for (std::size_t i = 0; i < frame::kDeviceBaudRates.size(); ++i) {
        text += (i == 0                                    ? ""
                 : i + 1 == frame::kDeviceBaudRates.size() ? " or "
                                                           : ", ") +
                std::string(frame::kDeviceBaudRates[i]);
    }
    return text;
}

// The rates of the serial library's table: what the line can be opened at.
bool KnownLineRate(unsigned rate) {
    // A linear search of sio::kBaudRates. Both --baud and each rate of --bauds must pass it.
    return std::find(sio::kBaudRates.begin(), sio::kBaudRates.end(), rate) != sio::kBaudRates.end();
}

// Splits the value at commas. Each item must be all decimal digits and a rate in sio::kBaudRates,
// so " 19200" (leading space) or "9600,,19200" (empty item) throws. Rates come back in the order
// given, and duplicates are kept. An empty value gives an empty list.
std::vector<unsigned> Rates(const std::string& value) {
    std::vector<unsigned> rates;
    std::stringstream list(value);
    for (std::string item; std::getline(list, item, ',');) {
        unsigned rate = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), rate);
        if (item.empty() || ec != std::errc() || end != item.data() + item.size() ||
            !KnownLineRate(rate)) {
            std::string what = "--bauds " + value;
            what += ": \"" + item + "\" is no rate the line can run at";
            throw BadValue{what};
        }
        rates.push_back(rate);
    }
    return rates;
}

// The first argument that is neither an option nor the value of one: the subcommand meant.
std::optional<std::string> FirstWord(const std::vector<std::string>& args) {
    // These options take the next argument as their value. Skipping it keeps "--port COM3
    // frobnicate" from naming COM3 as the subcommand. Flags such as --json are not here, and
    // "--port=COM3" starts with '-' and is skipped whole.
    static const std::set<std::string> takes_value{"--port", "--baud", "--timeout", "--retries",
                                                   "--report"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (takes_value.contains(args[i])) {
            ++i;
        } else if (!args[i].starts_with("-")) {
            return args[i];
        }
    }
    return std::nullopt;
}

// Set as the footer of every subcommand's help. fallthrough in ParseCommandLine is what lets these
// options follow the subcommand.
const char* const kLineOptions =
    "The line's options (--port, --baud, --timeout, --retries, --json, --report, --dry-run,\n"
    "--line-echo) go before or after the subcommand: relay-ctl --help says what they do.";

// What the options of the subcommand given hold once parsed.
struct Values {
    // One Values is shared by every subcommand's options, so the defaults here are what a build
    // reads when an optional option is left out. Only the parsed subcommand's build runs, which is
    // why fields another subcommand binds never interfere.
    int address = 1;
    int scene = 1;
    std::string on;
    std::string enabled = "all";
    unsigned rate = 9600;
    std::string mode;
    std::vector<std::string> keys;
    bool one_device = false;
    std::string hex;
    bool no_crc = false;
    int dwell_ms = 1000;
    std::string plan;
    std::vector<std::string> only;
    std::string out;
    bool force = false;
    // From and To default to the whole address range, so scan and capture probe every address
    // unless narrowed.
    int from = plan::kMinAddress;
    int to = plan::kMaxAddress;
    // Kept as text and read by Rates inside Scan, so a bad list is reported there as a BadValue.
    std::string bauds = "9600";
    bool switches_only = false;
    bool modules_only = false;
};

// Every option a subcommand can take; each subcommand names the ones it takes.
enum class Option {
    // Rate and To are both spelled --to, bound to different fields. No subcommand takes both.
    Address,
    Scene,
    On,
    Enabled,
    Rate,
    Mode,
    Key,
    OneDeviceOnLine,
    Hex,
    NoCrc,
    Dwell,
    Plan,
    Only,
    Out,
    Force,
    From,
    To,
    Bauds,
    Switches,
    Modules,
};

// An option as one subcommand takes it: its help there, and whether it must be given.
struct Use {
    Option option;
    std::string help;
    // An option is mandatory unless its Use says false.
    bool required = true;
};

// One subcommand: its name, its help, its options and what it makes of their values (the steps
// it sends, or the action Run takes).
struct Subcommand {
    std::string name;
    std::string help;
    std::vector<Use> options;
    // Runs after parsing with the filled Values. It fills the Invocation with steps or an action,
    // and may throw BadValue.
    std::function<void(const Values&, Invocation&)> build;
};

// The type name shown in help for address options, as "min-max".
const std::string kAddresses =
    std::to_string(plan::kMinAddress) + "-" + std::to_string(plan::kMaxAddress);

// Binds one option of a subcommand to its field of values. The Values given must therefore live
// until parsing ends. Range checks carry an empty description so help shows only the type name.
// HEX and PLAN are positional, and flags take no value.
void AddOption(CLI::App& sub, const Use& use, Values& values) {
    const auto address = [&](const char* name, int& into) {
        return sub.add_option(name, into, use.help)
            ->check(CLI::Range(plan::kMinAddress, plan::kMaxAddress).description(""))
            ->type_name(kAddresses);
    };
    CLI::Option* option = nullptr;
    switch (use.option) {
    case Option::Address:
        option = address("--address", values.address);
        break;
    case Option::Scene:
        // Scene numbers run from 1 to plan::kMaxScene. CLI11 refuses anything outside before any
        // build runs.
        option = sub.add_option("--scene", values.scene, use.help)
                     ->check(CLI::Range(1, plan::kMaxScene).description(""));
        break;
    case Option::On:
        option = sub.add_option("--on", values.on, use.help)->type_name("LIST");
        break;
    case Option::Enabled:
        option = sub.add_option("--enabled", values.enabled, use.help)->type_name("LIST");
        break;
    case Option::Rate:
        // Only parsed as a number here; whether a device can take the rate is checked later by
        // BaudIndexOf.
        option = sub.add_option("--to", values.rate, use.help)->type_name("RATE");
        break;
    case Option::Mode:
        option = sub.add_option("--mode", values.mode, use.help)->type_name("MODE");
        break;
    case Option::Key:
        // Bound to a vector, so --key may be repeated, each occurrence adding one entry for
        // ReadKeys.
        option = sub.add_option("--key", values.keys, use.help)->type_name("KEY=...");
        break;
    case Option::OneDeviceOnLine:
        option = sub.add_flag("--one-device-on-line", values.one_device, use.help);
        break;
    case Option::Hex:
        option = sub.add_option("HEX", values.hex, use.help)->type_name("HEX");
        break;
    case Option::NoCrc:
        option = sub.add_flag("--no-crc", values.no_crc, use.help);
        break;
    case Option::Dwell:
        option = sub.add_option("--dwell", values.dwell_ms, use.help)
                     ->type_name("MS")
                     ->check(CLI::Range(0, 3600000).description(""));
        break;
    case Option::Plan:
        option = sub.add_option("PLAN", values.plan, use.help)->type_name("PLAN");
        break;
    case Option::Only:
        option = sub.add_option("--only", values.only, use.help)->type_name("NAME");
        break;
    case Option::Out:
        option = sub.add_option("--out", values.out, use.help)->type_name("PLAN");
        break;
    case Option::Force:
        option = sub.add_flag("--force", values.force, use.help);
        break;
    case Option::From:
        option = address("--from", values.from);
        break;
    case Option::To:
        option = address("--to", values.to);
        break;
    case Option::Bauds:
        option = sub.add_option("--bauds", values.bauds, use.help)->type_name("RATES");
        break;
    case Option::Switches:
        option = sub.add_flag("--switches", values.switches_only, use.help);
        break;
    case Option::Modules:
        option = sub.add_flag("--modules", values.modules_only, use.help);
        break;
    }
    // Every enumerator has a case above, so option is set for each one.
    if (use.required) {
        option->required();
    }
}

// One step for the module at v.address, named by ModuleName. Its frame comes ready from the
// caller.
std::vector<line::Step> ToModule(const Values& v, const char* command, frame::Frame bytes) {
    return {{.device = ModuleName(v.address),
             .command = command,
             .bytes = std::move(bytes),
             .kind = line::Kind::Module}};
}

// The switch counterpart of ToModule: named by SwitchName and marked line::Kind::Switch.
std::vector<line::Step> ToSwitch(const Values& v, const char* command, frame::Frame bytes) {
    return {{.device = SwitchName(v.address),
             .command = command,
             .bytes = std::move(bytes),
             .kind = line::Kind::Switch}};
}

// A subcommand that sends the steps `steps` makes of its values.
Subcommand Frames(std::string name, std::string help, std::vector<Use> options,
                  std::function<std::vector<line::Step>(const Values&)> steps) {
    // The steps function is only called inside build, so a BadValue its readers throw is raised
    // within ParseCommandLine's try and becomes a status-2 message.
    return {std::move(name), std::move(help), std::move(options),
            [steps = std::move(steps)](const Values& v, Invocation& invocation) {
                invocation.steps = steps(v);
            }};
}

// A switch's command that carries nothing but its address.
Subcommand SwitchCommand(const char* name, const char* help, frame::Frame (*build)(frame::Byte)) {
    // The captured name is a string literal from Subcommands, used both as the step's command and
    // in the frame's build.
    return Frames(name, help, {{Option::Address, "the switch"}}, [name, build](const Values& v) {
        return ToSwitch(v, name, build(Byte(v.address)));
    });
}

// set-module-id and set-id: broadcasts that every device of the kind on the line takes.
Subcommand LoneDeviceBroadcast(const char* name, const std::string& kind, line::Kind key,
                               std::string_view everyone, frame::Frame (*build)(frame::Byte)) {
    // The address given is the one the frame carries, not a device to reach. The step is named
    // everyone because every device of the kind on the line takes it.
    return Frames(
        name,
        "give the one " + kind + " on the line an address (a broadcast: every " + kind +
            " on the line takes it)",
        {{Option::Address, "the address to give"},
         {Option::OneDeviceOnLine, "confirms that the " + kind + " is alone on the line", false}},
        [name, kind, key, everyone, build](const Values& v) {
            // Without the flag no step is made at all; the BadValue ends parsing with status 2.
            if (!v.one_device) {
                throw BadValue{std::string(name) + " is taken by every " + kind +
                               " on the line: connect one alone and add "
                               "--one-device-on-line"};
            }
            return std::vector<line::Step>{{.device = std::string(everyone),
                                            .command = name,
                                            .bytes = build(Byte(v.address)),
                                            .kind = key}};
        });
}

// set-baud and switch-set-baud: the device answers at its old rate, then listens at the new.
Subcommand RateMove(const char* name, const char* help, const char* device,
                    frame::Frame (*build)(frame::Byte, frame::Byte),
                    std::vector<line::Step> (*to)(const Values&, const char*, frame::Frame)) {
    // The help for --to lists DeviceRatesText. The frame gets the device's address and the index
    // BaudIndexOf returns, which throws first for a rate the device cannot take.
    return Frames(name, help, {{Option::Address, device}, {Option::Rate, DeviceRatesText()}},
                  [name, build, to](const Values& v) {
                      return to(v, name, build(Byte(v.address), BaudIndexOf("--to", v.rate)));
                  });
}

// The options of scan and capture: which addresses, rates and kinds of device to probe.
std::vector<Use> ScanOptions() {
    // Every option here is optional; the defaults come from Values (all addresses, 9600).
    return {{Option::From, "the first address (default 1)", false},
            {Option::To, "the last address (default 247)", false},
            {Option::Bauds, "the rates to try, such as 9600,19200 (default 9600)", false},
            {Option::Switches, "look for switches only", false},
            {Option::Modules, "look for modules only", false}};
}

// Rates are read before the range is checked, so a bad --bauds is reported first.
void Scan(const Values& v, Action action, Invocation& invocation) {
    invocation.action = action;
    invocation.scan.from = v.from;
    invocation.scan.to = v.to;
    invocation.scan.bauds = Rates(v.bauds);
    // Giving both flags or neither looks for both kinds. With --switches alone, switches = !false
    // || true = true and modules = !true || false = false.
    invocation.scan.switches = !v.modules_only || v.switches_only;
    invocation.scan.modules = !v.switches_only || v.modules_only;
    // An empty range such as --from 10 --to 5 is refused rather than scanning nothing.
    if (v.from > v.to) {
        throw BadValue{invocation.subcommand + ": --from " + std::to_string(v.from) +
                       " lies after --to " + std::to_string(v.to)};
    }
    // Relies on ParseCommandLine having set retries_given before any build runs. A --retries the
    // user gave is kept, even 2.
    if (!invocation.retries_given) {
        invocation.retries = 0; // a probe that goes unanswered is asked once
    }
}

// Built once per parse. ParseCommandLine keeps each CLI11 subcommand at the same index in apps,
// which is how it finds the build to run.
std::vector<Subcommand> Subcommands() {
    return {
        Frames("control", "switch a module's channels on and off",
               {{Option::Address, "the module"},
                {Option::On, "the channels on, such as 1,3,5-8, or none"},
                {Option::Enabled, "the channels enabled (default all)", false}},
               [](const Values& v) {
                   // --enabled defaults to "all", so only --on needs to be given.
                   return ToModule(v, "control",
                                   relay::BuildControlFrame(Byte(v.address),
                                                            Channels("--enabled", v.enabled),
                                                            Channels("--on", v.on)));
               }),
        Frames("set-scene", "store a module's scene",
               {{Option::Address, "the module"},
                {Option::Scene, "the scene, 1 to 50"},
                {Option::On, "the scene's channels on, such as 1,3,5-8"},
                {Option::Enabled, "the scene's channels enabled (default all)", false}},
               [](const Values& v) {
                   return ToModule(v, "set-scene",
                                   relay::BuildSetSceneFrame(Byte(v.address), Byte(v.scene),
                                                             Channels("--enabled", v.enabled),
                                                             Channels("--on", v.on)));
               }),
        Frames("delete-scene", "delete a module's scene",
               {{Option::Address, "the module"}, {Option::Scene, "the scene, 1 to 50"}},
               [](const Values& v) {
                   return ToModule(v, "delete-scene",
                                   relay::BuildDeleteSceneFrame(Byte(v.address), Byte(v.scene)));
               }),
        Frames("clear-scene", "clear a module's scene",
               {{Option::Address, "the module"}, {Option::Scene, "the scene, 1 to 50"}},
               [](const Values& v) {
                   return ToModule(v, "clear-scene",
                                   relay::BuildClearSceneFrame(Byte(v.address), Byte(v.scene)));
               }),
        LoneDeviceBroadcast("set-module-id", "module", line::Kind::Module, kEveryModule,
                            relay::BuildSetModuleIdFrame),
        Frames("power-on", "set the channels a module switches on at power-up",
               {{Option::Address, "the module"},
                {Option::On, "the channels on at power-up, such as 1,3, or none"}},
               [](const Values& v) {
                   return ToModule(
                       v, "power-on",
                       relay::BuildPowerOnStatusFrame(Byte(v.address), Channels("--on", v.on)));
               }),
        Frames("trigger-scene", "every module applies a scene (a broadcast)",
               {{Option::Scene, "the scene, 1 to 50"}},
               [](const Values& v) {
                   return std::vector<line::Step>{
                       {.device = std::string(kEveryModule),
                        .command = "trigger-scene",
                        .bytes = relay::BuildTriggerSceneFrame(Byte(v.scene)),
                        .kind = line::Kind::Module}};
               }),
        RateMove("set-baud", "move a module to another rate", "the module",
                 relay::BuildSetBaudFrame, ToModule),
        Frames("set-input", "set a module's input mode",
               {{Option::Address, "the module"},
                {Option::Mode, "\"reset switch\", \"rocker switch\" or \"report data\""}},
               [](const Values& v) {
                   // The mode text is turned into a number by plan::ReadInputMode, then narrowed
                   // to a byte for the frame.
                   const int mode = Checked(plan::ReadInputMode(v.mode), "--mode", v.mode);
                   return ToModule(v, "set-input",
                                   relay::BuildSetInputFrame(Byte(v.address), Byte(mode)));
               }),
        SwitchCommand("enter-settings", "a switch enters setup mode",
                      wall_switch::BuildEnterSettingsFrame),
        SwitchCommand("read-settings", "a switch reports its key map",
                      wall_switch::BuildReadSettingsFrame),
        SwitchCommand("clear-settings", "a switch clears its settings",
                      wall_switch::BuildClearSettingsFrame),
        SwitchCommand("exit-setup", "a switch leaves setup mode", wall_switch::BuildExitSetupFrame),
        LoneDeviceBroadcast("set-id", "switch", line::Kind::Switch, kEverySwitch,
                            wall_switch::BuildSetIdFrame),
        RateMove("switch-set-baud", "move a switch to another rate", "the switch",
                 wall_switch::BuildSetBaudFrame, ToSwitch),
        Frames("write-settings", "store a switch's key map",
               {{Option::Address, "the switch"},
                {Option::Key, "KEY=MODULE:CHANNEL, KEY=scene:N, KEY=scene or KEY=disabled, KEY "
                              "from 1 to 8 (repeat it; keys not given are disabled)"}},
               [](const Values& v) {
                   // Every entry starts value-initialised, and only the keys named by --key are
                   // overwritten. The help promises that the rest are disabled.
                   wall_switch::KeyMap map{};
                   ReadKeys(v.keys, map);
                   return ToSwitch(v, "write-settings",
                                   wall_switch::BuildWriteSettingsFrame(Byte(v.address), map));
               }),
        Frames("send", "send any frame, its CRC appended",
               {{Option::Hex, "the frame's bytes, such as \"01 FE EF 05 01 00 C9\""},
                {Option::NoCrc, "send the bytes as given", false}},
               [](const Values& v) {
                   // HexBytes throws for malformed or empty text before any CRC is added.
                   frame::Frame bytes = HexBytes(v.hex);
                   if (!v.no_crc) {
                       // Two bytes are added at the end for SealFrame to fill, which is the CRC
                       // the help speaks of. With --no-crc the bytes go exactly as parsed.
                       bytes.resize(bytes.size() + 2);
                       frame::SealFrame(bytes);
                   }
                   return std::vector<line::Step>{SendStep(std::move(bytes))};
               }),
        {"walk",
         "a module's commissioning run: each channel on in turn, then all off",
         {{Option::Address, "the module"},
          {Option::Dwell, "milliseconds each channel stays on (default 1000)", false}},
         [](const Values& v, Invocation& invocation) {
             // The dwell is given in milliseconds, so --dwell 1500 becomes a 1.5 s dwell per
             // channel.
             invocation.steps = WalkSteps(v.address, std::chrono::milliseconds(v.dwell_ms));
             // The off step is kept apart from the steps, in when_stopped.
             invocation.when_stopped = WalkOffStep(v.address);
         }},
        {"scan", "find which addresses answer, at one or several rates", ScanOptions(),
         [](const Values& v, Invocation& invocation) { Scan(v, Action::Scan, invocation); }},
        {"check",
         "check a site plan; open no port",
         {{Option::Plan, "the site plan (TOML)"}},
         [](const Values& v, Invocation& invocation) {
             // Check only records the plan path. Its action is among those exempt from --port
             // below.
             invocation.action = Action::Check;
             invocation.plan = v.plan;
         }},
        {"apply",
         "apply a site plan, every answer checked",
         {{Option::Plan, "the site plan (TOML)"},
          {Option::Only,
           "only this device, to repair one replaced: its label, module:ADDRESS or "
           "switch:ADDRESS (repeat it for several; no scene is triggered)",
           false}},
         [](const Values& v, Invocation& invocation) {
             // --only may be repeated, and an empty list leaves the whole plan in play.
             invocation.action = Action::Apply;
             invocation.plan = v.plan;
             invocation.only = v.only;
         }},
        {"compare",
         "compare the site with a plan, sending reads only",
         {{Option::Plan, "the site plan (TOML)"}},
         [](const Values& v, Invocation& invocation) {
             // Compare, like apply and check, takes its port from the plan, not from --port.
             invocation.action = Action::Compare;
             invocation.plan = v.plan;
         }},
        {"capture", "scan the line and write what answers as a site plan",
         [] {
             // --out is required and --force optional; the scan's options follow them.
             std::vector<Use> options{{Option::Out, "the plan to write (TOML)"},
                                      {Option::Force, "write over an existing plan", false}};
             for (Use& use : ScanOptions()) {
                 options.push_back(std::move(use));
             }
             return options;
         }(),
         [](const Values& v, Invocation& invocation) {
             // Scan runs first, so its range and rate errors come before out and force are stored.
             Scan(v, Action::Capture, invocation);
             invocation.out = v.out;
             invocation.force = v.force;
         }},
    };
}

} // namespace

// Parses the arguments, which exclude the program name, into one Invocation. It returns help text,
// or an error with status 2, when the command line asks for help or cannot be used.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    Invocation invocation;
    CLI::App app{"Commissions relay modules and wall switches on a serial line: sends the "
                 "console's frames, checks every answer and reports.",
                 "relay-ctl"};
    // Exactly one subcommand must be given, so get_subcommands().front() below always has one once
    // parse returns.
    app.require_subcommand(1);
    // Lets options of the parent app appear after the subcommand, as kLineOptions tells the user.
    app.fallthrough();
    app.set_help_all_flag("--help-all", "every subcommand's help");

    // Kept as typed and put into one form only after parsing.
    std::string port;
    app.add_option("--port", port, "the line's port (a site plan names its own)")
        ->type_name("COM<N>");
    app.add_option("--baud", invocation.baud,
                   "the line's rate (default 9600; a plan names its own)")
        ->type_name("RATE");
    // Starts at line::kDefaultMargin, so leaving --timeout out keeps that margin.
    int timeout_ms = static_cast<int>(line::kDefaultMargin.count());
    app.add_option("--timeout", timeout_ms,
                   "milliseconds a device may take to answer beyond the wire time (default 200)")
        ->check(CLI::Range(1, 600000).description(""))
        ->type_name("MS");
    app.add_option("--retries", invocation.retries,
                   "how often a lost or damaged answer is asked for again (default 2; 0 in a scan)")
        ->check(CLI::Range(0, 100).description(""))
        ->type_name("N");
    app.add_flag("--json", invocation.json, "one JSON object per step, and a summary");
    app.add_option("--report", invocation.report, "also write the report to this file")
        ->type_name("FILE");
    app.add_flag("--dry-run", invocation.dry_run, "print the frames; open no port");
    app.add_flag("--line-echo", invocation.line_echo,
                 "the line returns every frame sent (local echo): one copy of each is ignored");

    // The one Values every subcommand's options bind to; it must outlive app.parse and the build
    // calls.
    Values values;
    const std::vector<Subcommand> subcommands = Subcommands();
    std::vector<CLI::App*> apps;
    for (const Subcommand& subcommand : subcommands) {
        CLI::App* sub = app.add_subcommand(subcommand.name, subcommand.help);
        sub->footer(kLineOptions);
        for (const Use& use : subcommand.options) {
            AddOption(*sub, use, values);
        }
        apps.push_back(sub);
    }

    // CLI11's vector overload of parse expects the arguments in reverse order and consumes them
    // from the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    ParsedCommandLine parsed;
    try {
        app.parse(reversed);
        invocation.subcommand = app.get_subcommands().front()->get_name();
        // Counted rather than compared with defaults, so "--retries 2" still counts as given when
        // Scan decides whether to drop retries to 0.
        invocation.baud_given = app.count("--baud") > 0;
        invocation.retries_given = app.count("--retries") > 0;
        invocation.margin = std::chrono::milliseconds(timeout_ms);
        // Checked even when --baud is left at its default, against the same table as --bauds.
        if (!KnownLineRate(invocation.baud)) {
            throw BadValue{"--baud " + std::to_string(invocation.baud) +
                           ": no rate the line can run at"};
        }
        // Normalised through plan::ComPortNumber, so whatever spellings it accepts come out as
        // "COM" and the number, such as "COM3", with com holding 3.
        if (!port.empty()) {
            const auto number = plan::ComPortNumber(port);
            if (!number) {
                throw BadValue{"--port " + port + ": expected COM<N>, such as COM3"};
            }
            invocation.port = "COM" + std::to_string(*number);
            invocation.com = *number;
        }
        // Only the parsed subcommand's build runs. Builds may throw BadValue, which is caught
        // below.
        for (std::size_t i = 0; i < subcommands.size(); ++i) {
            if (apps[i]->parsed()) {
                subcommands[i].build(values, invocation);
            }
        }
        // Check, apply and compare take the port from the plan, and --dry-run opens none. Every
        // other subcommand needs --port.
        const bool plan_port = invocation.action == Action::Check ||
                               invocation.action == Action::Apply ||
                               invocation.action == Action::Compare;
        const bool needs_port = !invocation.dry_run && !plan_port;
        if (needs_port && invocation.port.empty()) {
            throw BadValue{invocation.subcommand + " needs --port COM<N> (or --dry-run)"};
        }
    } catch (const CLI::CallForHelp&) {
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::CallForAllHelp&) {
        parsed.text = app.help("", CLI::AppFormatMode::All);
        return parsed;
    } catch (const CLI::ParseError& error) {
        // A usage error. When no subcommand was recognised, the first bare word of the original,
        // unreversed arguments is named instead; without one, CLI11's message stays.
        parsed.status = 2;
        parsed.text = error.what();
        if (app.get_subcommands().empty()) {
            if (const auto word = FirstWord(args)) {
                parsed.text = "no subcommand " + *word + "; relay-ctl --help lists them";
            }
        }
        return parsed;
    } catch (const BadValue& bad) {
        // Value errors from the readers and builds share status 2 with CLI11's usage errors.
        parsed.status = 2;
        parsed.text = bad.what;
        return parsed;
    }
    // The invocation is handed back only when every check has passed.
    parsed.invocation = std::move(invocation);
    return parsed;
}

} // namespace ctl
