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
    std::string what;
};

frame::Byte Byte(int value) {
    return static_cast<frame::Byte>(value);
}

template <typename T>
T Checked(const plan::Read<T>& read, const std::string& option, const std::string& value) {
    if (const auto* error = std::get_if<std::string>(&read)) {
        throw BadValue{option + " " + value + ": " + *error};
    }
    return std::get<T>(read);
}

std::uint16_t Channels(const std::string& option, const std::string& value) {
    return Checked(plan::ReadChannels(value), option, value);
}

frame::Byte BaudIndexOf(const std::string& option, unsigned rate) {
    return Byte(Checked(plan::ReadDeviceBaud(rate), option, std::to_string(rate)));
}

// "KEY=ASSIGNMENT", KEY from 1 to 8.
void ReadKeys(const std::vector<std::string>& values, wall_switch::KeyMap& keys) {
    for (const std::string& value : values) {
        const std::size_t eq = value.find('=');
        int key = 0;
        const auto [end, ec] =
            std::from_chars(value.data(), value.data() + std::min(eq, value.size()), key);
        if (eq == std::string::npos || ec != std::errc() || end != value.data() + eq || key < 1 ||
            key > wall_switch::kKeyCount) {
            throw BadValue{"--key " + value + ": expected KEY=MODULE:CHANNEL with KEY from 1 to 8"};
        }
        const plan::Key assigned = Checked(plan::ReadKey(value.substr(eq + 1)), "--key", value);
        keys[static_cast<std::size_t>(key - 1)] = {Byte(assigned.module), Byte(assigned.channel)};
    }
}

// "01 FE EF 05 01 00 C9" or "01FEEF050100C9": read as the console reads its send box.
frame::Frame HexBytes(const std::string& text) {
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
    return std::find(sio::kBaudRates.begin(), sio::kBaudRates.end(), rate) != sio::kBaudRates.end();
}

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

const char* const kLineOptions =
    "The line's options (--port, --baud, --timeout, --retries, --json, --report, --dry-run,\n"
    "--line-echo) go before or after the subcommand: relay-ctl --help says what they do.";

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    Invocation invocation;
    CLI::App app{"Commissions relay modules and wall switches on a serial line: sends the "
                 "console's frames, checks every answer and reports.",
                 "relay-ctl"};
    app.require_subcommand(1);
    app.fallthrough();
    app.set_help_all_flag("--help-all", "every subcommand's help");

    std::string port;
    app.add_option("--port", port, "the line's port (a site plan names its own)")
        ->type_name("COM<N>");
    app.add_option("--baud", invocation.baud,
                   "the line's rate (default 9600; a plan names its own)")
        ->type_name("RATE");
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

    // Values shared by several subcommands; each subcommand takes the ones it needs.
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

    std::vector<std::function<void()>> builders; // run for the subcommand given
    const auto frames = [&](const char* name, const std::string& help,
                            const std::function<std::vector<line::Step>()>& build) {
        CLI::App* sub = app.add_subcommand(name, help);
        sub->footer(kLineOptions);
        builders.push_back([&invocation, sub, build] {
            if (sub->parsed()) {
                invocation.steps = build();
            }
        });
        return sub;
    };
    const auto address_option = [&](CLI::App* sub, const char* help) {
        sub->add_option("--address", address, help)
            ->required()
            ->check(CLI::Range(1, 247).description(""))
            ->type_name("1-247");
    };
    const auto scene_option = [&](CLI::App* sub) {
        sub->add_option("--scene", scene, "the scene, 1 to 50")
            ->required()
            ->check(CLI::Range(1, 50).description(""));
    };
    const auto module = [&](const char* command, frame::Frame bytes) {
        return std::vector<line::Step>{{ModuleName(address), command, std::move(bytes)}};
    };
    const auto wall = [&](const char* command, frame::Frame bytes) {
        return std::vector<line::Step>{{SwitchName(address), command, std::move(bytes)}};
    };

    CLI::App* control = frames("control", "switch a module's channels on and off", [&] {
        return module("control",
                      relay::BuildControlFrame(Byte(address), Channels("--enabled", enabled),
                                               Channels("--on", on)));
    });
    address_option(control, "the module");
    control->add_option("--on", on, "the channels on, such as 1,3,5-8, or none")
        ->type_name("LIST")
        ->required();
    control->add_option("--enabled", enabled, "the channels enabled (default all)")
        ->type_name("LIST");

    CLI::App* set_scene = frames("set-scene", "store a module's scene", [&] {
        return module("set-scene", relay::BuildSetSceneFrame(Byte(address), Byte(scene),
                                                             Channels("--enabled", enabled),
                                                             Channels("--on", on)));
    });
    address_option(set_scene, "the module");
    scene_option(set_scene);
    set_scene->add_option("--on", on, "the scene's channels on, such as 1,3,5-8")
        ->type_name("LIST")
        ->required();
    set_scene->add_option("--enabled", enabled, "the scene's channels enabled (default all)")
        ->type_name("LIST");

    CLI::App* delete_scene = frames("delete-scene", "delete a module's scene", [&] {
        return module("delete-scene", relay::BuildDeleteSceneFrame(Byte(address), Byte(scene)));
    });
    address_option(delete_scene, "the module");
    scene_option(delete_scene);

    CLI::App* clear_scene = frames("clear-scene", "clear a module's scene", [&] {
        return module("clear-scene", relay::BuildClearSceneFrame(Byte(address), Byte(scene)));
    });
    address_option(clear_scene, "the module");
    scene_option(clear_scene);

    // set-module-id and set-id: broadcasts that every device of the kind on the line takes.
    const auto lone_device_broadcast = [&](const char* name, const std::string& kind,
                                           std::string_view everyone,
                                           frame::Frame (*build)(frame::Byte)) {
        CLI::App* sub = frames(
            name,
            "give the one " + kind + " on the line an address (a broadcast: every " + kind +
                " on the line takes it)",
            [&, name, kind, everyone, build] {
                if (!one_device) {
                    throw BadValue{std::string(name) + " is taken by every " + kind +
                                   " on the line: connect one alone and add "
                                   "--one-device-on-line"};
                }
                return std::vector<line::Step>{{std::string(everyone), name, build(Byte(address))}};
            });
        address_option(sub, "the address to give");
        sub->add_flag("--one-device-on-line", one_device,
                      "confirms that the " + kind + " is alone on the line");
    };
    // set-baud and switch-set-baud: the device answers at its old rate, then listens at the new.
    const auto rate_move = [&](const char* name, const char* help, const char* device,
                               const std::function<std::vector<line::Step>(frame::Frame)>& step,
                               frame::Frame (*build)(frame::Byte, frame::Byte)) {
        CLI::App* sub = frames(name, help, [&, step, build] {
            return step(build(Byte(address), BaudIndexOf("--to", rate)));
        });
        address_option(sub, device);
        sub->add_option("--to", rate, DeviceRatesText())->type_name("RATE")->required();
    };

    lone_device_broadcast("set-module-id", "module", kEveryModule, relay::BuildSetModuleIdFrame);

    CLI::App* power_on =
        frames("power-on", "set the channels a module switches on at power-up", [&] {
            return module("power-on",
                          relay::BuildPowerOnStatusFrame(Byte(address), Channels("--on", on)));
        });
    address_option(power_on, "the module");
    power_on->add_option("--on", on, "the channels on at power-up, such as 1,3, or none")
        ->type_name("LIST")
        ->required();

    CLI::App* trigger = frames("trigger-scene", "every module applies a scene (a broadcast)", [&] {
        return std::vector<line::Step>{{std::string(kEveryModule), "trigger-scene",
                                        relay::BuildTriggerSceneFrame(Byte(scene))}};
    });
    scene_option(trigger);

    rate_move(
        "set-baud", "move a module to another rate", "the module",
        [&](frame::Frame bytes) { return module("set-baud", std::move(bytes)); },
        relay::BuildSetBaudFrame);

    CLI::App* set_input = frames("set-input", "set a module's input mode", [&] {
        return module("set-input",
                      relay::BuildSetInputFrame(
                          Byte(address), Byte(Checked(plan::ReadInputMode(mode), "--mode", mode))));
    });
    address_option(set_input, "the module");
    set_input->add_option("--mode", mode, "\"reset switch\", \"rocker switch\" or \"report data\"")
        ->type_name("MODE")
        ->required();

    const auto switch_command = [&](const char* name, const char* help,
                                    frame::Frame (*build)(frame::Byte)) {
        CLI::App* sub =
            frames(name, help, [&, name, build] { return wall(name, build(Byte(address))); });
        address_option(sub, "the switch");
    };
    switch_command("enter-settings", "a switch enters setup mode",
                   wall_switch::BuildEnterSettingsFrame);
    switch_command("read-settings", "a switch reports its key map",
                   wall_switch::BuildReadSettingsFrame);
    switch_command("clear-settings", "a switch clears its settings",
                   wall_switch::BuildClearSettingsFrame);
    switch_command("exit-setup", "a switch leaves setup mode", wall_switch::BuildExitSetupFrame);

    lone_device_broadcast("set-id", "switch", kEverySwitch, wall_switch::BuildSetIdFrame);
    rate_move(
        "switch-set-baud", "move a switch to another rate", "the switch",
        [&](frame::Frame bytes) { return wall("switch-set-baud", std::move(bytes)); },
        wall_switch::BuildSetBaudFrame);

    CLI::App* write_settings = frames("write-settings", "store a switch's key map", [&] {
        wall_switch::KeyMap map{};
        ReadKeys(keys, map);
        return wall("write-settings", wall_switch::BuildWriteSettingsFrame(Byte(address), map));
    });
    address_option(write_settings, "the switch");
    write_settings
        ->add_option("--key", keys,
                     "KEY=MODULE:CHANNEL, KEY=scene:N, KEY=scene or KEY=disabled, KEY from 1 "
                     "to 8 (repeat it; keys not given are disabled)")
        ->type_name("KEY=...")
        ->required();

    CLI::App* send = frames("send", "send any frame, its CRC appended", [&] {
        frame::Frame bytes = HexBytes(hex);
        if (!no_crc) {
            bytes.resize(bytes.size() + 2);
            frame::SealFrame(bytes);
        }
        return std::vector<line::Step>{SendStep(std::move(bytes))};
    });
    send->add_option("HEX", hex, "the frame's bytes, such as \"01 FE EF 05 01 00 C9\"")
        ->type_name("HEX")
        ->required();
    send->add_flag("--no-crc", no_crc, "send the bytes as given");

    CLI::App* walk =
        frames("walk", "a module's commissioning run: each channel on in turn, then all off", [&] {
            invocation.when_stopped = WalkOffStep(address);
            return WalkSteps(address, std::chrono::milliseconds(dwell_ms));
        });
    address_option(walk, "the module");
    walk->add_option("--dwell", dwell_ms, "milliseconds each channel stays on (default 1000)")
        ->type_name("MS")
        ->check(CLI::Range(0, 3600000).description(""));

    CLI::App* scan =
        app.add_subcommand("scan", "find which addresses answer, at one or several rates");
    scan->footer(kLineOptions);
    std::string bauds = "9600";
    scan->add_option("--from", invocation.scan.from, "the first address (default 1)")
        ->check(CLI::Range(1, 247).description(""))
        ->type_name("1-247");
    scan->add_option("--to", invocation.scan.to, "the last address (default 247)")
        ->check(CLI::Range(1, 247).description(""))
        ->type_name("1-247");
    scan->add_option("--bauds", bauds, "the rates to try, such as 9600,19200 (default 9600)")
        ->type_name("RATES");
    bool only_switches = false;
    bool only_modules = false;
    scan->add_flag("--switches", only_switches, "look for switches only");
    scan->add_flag("--modules", only_modules, "look for modules only");

    CLI::App* check = app.add_subcommand("check", "check a site plan; open no port");
    check->footer(kLineOptions);
    check->add_option("PLAN", invocation.plan, "the site plan (TOML)")
        ->type_name("PLAN")
        ->required();
    CLI::App* apply = app.add_subcommand("apply", "apply a site plan, every answer checked");
    apply->footer(kLineOptions);
    apply->add_option("PLAN", invocation.plan, "the site plan (TOML)")
        ->type_name("PLAN")
        ->required();

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    ParsedCommandLine parsed;
    try {
        app.parse(reversed);
        invocation.subcommand = app.get_subcommands().front()->get_name();
        invocation.baud_given = app.count("--baud") > 0;
        invocation.margin = std::chrono::milliseconds(timeout_ms);
        if (!KnownLineRate(invocation.baud)) {
            throw BadValue{"--baud " + std::to_string(invocation.baud) +
                           ": no rate the line can run at"};
        }
        if (!port.empty()) {
            const auto number = plan::ComPortNumber(port);
            if (!number) {
                throw BadValue{"--port " + port + ": expected COM<N>, such as COM3"};
            }
            invocation.port = "COM" + std::to_string(*number);
            invocation.com = *number;
        }
        for (const auto& build : builders) {
            build();
        }
        if (scan->parsed()) {
            invocation.action = Action::Scan;
            invocation.scan.bauds = Rates(bauds);
            invocation.scan.switches = !only_modules || only_switches;
            invocation.scan.modules = !only_switches || only_modules;
            if (invocation.scan.from > invocation.scan.to) {
                throw BadValue{"scan: --from " + std::to_string(invocation.scan.from) +
                               " lies after --to " + std::to_string(invocation.scan.to)};
            }
            if (app.count("--retries") == 0) {
                invocation.retries = 0; // a probe that goes unanswered is asked once
            }
        } else if (check->parsed()) {
            invocation.action = Action::Check;
        } else if (apply->parsed()) {
            invocation.action = Action::Apply;
        }
        const bool needs_port = !invocation.dry_run && invocation.action != Action::Check &&
                                invocation.action != Action::Apply;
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
        parsed.status = 2;
        parsed.text = error.what();
        if (app.get_subcommands().empty()) {
            if (const auto word = FirstWord(args)) {
                parsed.text = "no subcommand " + *word + "; relay-ctl --help lists them";
            }
        }
        return parsed;
    } catch (const BadValue& bad) {
        parsed.status = 2;
        parsed.text = bad.what;
        return parsed;
    }
    parsed.invocation = std::move(invocation);
    return parsed;
}

} // namespace ctl
