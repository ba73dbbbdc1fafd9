// relay-gateway: one serial line of commissioned relay modules served over MQTT.
#include "gateway/config.h"
#include "gateway/inbox.h"
#include "gateway/mqtt_client.h"
#include "gateway/server.h"
#include "gateway/version.h"
#include "serial/library_loader.h"
#include "serial/pcomm_binding.h"
#include "serial/port_map_source.h"
#include "tool/clock.h"
#include "tool/output.h"
#include "tool/stop_request.h"

#include <signal.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Exit status for bad arguments or for a plan that fails its checks.
constexpr int kBadRequest = 2;
// Exit status when the broker connection cannot be started.
constexpr int kCannotServe = 1;

constexpr std::string_view kUsage =
    "usage: relay-gateway [--broker URL] [--port PORT] PLAN\n"
    "       relay-gateway check [--broker URL] [--port PORT] PLAN\n"
    "\n"
    "Serves the plan's serial line over MQTT: every relay channel as a topic to read and set,\n"
    "every command confirmed by its module (README: \"relay-gateway\").\n"
    "\n"
    "  check         read and check the plan and the gateway's settings; open nothing\n"
    "  --broker URL  mqtt://host:port or mqtts://host:port, over the plan's [gateway] broker\n"
    "  --port PORT   COM3, or a device path such as /dev/serial/by-id/usb-..., over the plan's\n"
    "  --version     the gateway's version\n"
    "\n"
    "SIGHUP reads the plan again (an erroneous one is refused and the old one kept); SIGTERM or\n"
    "Ctrl-C finish the frame on the line, publish the status offline and exit.\n";

// A count rather than a flag: the server's poll compares it with the count it last saw, so
// hang-ups that arrive between polls ask for one reload, not several.
volatile sig_atomic_t reload_signals = 0;

extern "C" void OnHangUp(int) {
    reload_signals = reload_signals + 1;
}

struct Arguments {
    bool check = false;
    bool help = false;
    bool version = false;
    gateway::Overrides overrides;
    std::string plan;
    std::string error;
};

// Stops at the first error. "check" counts only as the first argument, and a second non-option
// word after the plan is an error.
Arguments ReadArguments(const std::vector<std::string_view>& args) {
    Arguments read;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            read.help = true;
        } else if (arg == "--version") {
            read.version = true;
        } else if (arg == "--broker" || arg == "--port") {
            if (i + 1 == args.size()) {
                read.error = std::string(arg) + " needs a value";
                return read;
            }
            (arg == "--broker" ? read.overrides.broker : read.overrides.port) = args[++i];
        } else if (arg == "check" && i == 0) {
            read.check = true;
        } else if (arg.starts_with("-")) {
            read.error = "unknown option " + std::string(arg);
            return read;
        } else if (read.plan.empty()) {
            read.plan = arg;
        } else {
            read.error = "one plan only: " + std::string(arg) + " is too many";
            return read;
        }
    }
    // A plan is needed unless only help or the version is asked for.
    if (read.plan.empty() && !read.help && !read.version) {
        read.error = "which plan? give its file";
    }
    return read;
}

} // namespace

int main(int argc, char** argv) {
    tool::StreamOutput output(tool::StandardOutput(), tool::StandardError(), "\n");
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const Arguments arguments = ReadArguments(args);
    // Help and version are answered before any argument error, so "relay-gateway --help --bogus"
    // still prints the usage.
    if (arguments.help) {
        output.Line(kUsage);
        return 0;
    }
    if (arguments.version) {
        output.Line(std::string("relay-gateway ") + gateway::kVersion);
        return 0;
    }
    if (!arguments.error.empty()) {
        output.Error("relay-gateway: " + arguments.error);
        output.Error("run relay-gateway --help");
        return kBadRequest;
    }
    gateway::Loaded loaded = gateway::LoadConfig(arguments.plan, arguments.overrides);
    for (const std::string& error : loaded.errors) {
        output.Error("relay-gateway: " + error);
    }
    if (!loaded.config) {
        return kBadRequest;
    }
    // Check mode stops here: the plan is fully loaded and checked, but no broker or serial port is
    // opened.
    if (arguments.check) {
        output.Line(arguments.plan + ": the plan is good: " + loaded.config->base + " on " +
                    loaded.config->broker.host + ":" + std::to_string(loaded.config->broker.port));
        return 0;
    }
    // The handlers are installed only once the plan is good, and before any connection is made.
    tool::CatchStopRequests();
    struct sigaction hang_up {};
    hang_up.sa_handler = OnHangUp;
    sigaction(SIGHUP, &hang_up, nullptr);

    const gateway::Config& config = *loaded.config;
    gateway::Inbox inbox;
    // The callbacks only queue into the inbox; the server's loop takes the messages and the
    // connection news from it.
    gateway::MqttClient mqtt(
        {config.broker, config.client_id, config.user, config.password, config.site.gateway.ca_file,
         config.base + "/status", "{\"state\":\"offline\"}"},
        [&inbox](std::string topic, std::string payload) {
            inbox.Push(std::move(topic), std::move(payload));
        },
        [&inbox] { inbox.Connected(); });
    // The broker comes up before the serial library is bound; if it fails, the process exits
    // without touching the line.
    if (std::string error = mqtt.Start(); !error.empty()) {
        output.Error("relay-gateway: " + error);
        return kCannotServe;
    }
    serial::PcommBinding pcomm(
        serial::SystemLibraryLoader(), serial::LibraryCandidates(serial::ProgramFolder()),
        [&output](const std::string& message) { output.Error("relay-gateway: " + message); });
    tool::SystemClock clock;
    sig_atomic_t reloads_seen = 0;
    gateway::Server server(std::move(*loaded.config),
                           {mqtt, inbox, pcomm, serial::SystemPortMap(), clock, output,
                            tool::StopRequested, [&reloads_seen] {
                                // True once per change of the counter since the last poll, however
                                // many signals came in between.
                                const sig_atomic_t now = reload_signals;
                                return std::exchange(reloads_seen, now) != now;
                            }});
    // The exit status is whatever the server's run returns.
    return server.Run();
}
