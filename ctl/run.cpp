// relay-ctl: commissions relay modules and wall switches from the command line or a site plan.
// A step goes from here (the steps of ctl/commands.cpp) through ctl/exchange.cpp, which sends
// its frame and checks the answer, to ctl/report.cpp, which says how it went.

#include "ctl/run.h"

#include "ctl/report.h"
#include "line/exchange.h"
#include "plan/plan_file.h"
#include "serial/library_loader.h"
#include "serial/pcomm_binding.h"
#include "serial/port_list.h"
#include "tool/port.h"
#include "tool/same_file.h"
#include "tool/stop_request.h"
#include "tool/utf8_path.h"

#include <filesystem>
#include <optional>

namespace ctl {
namespace {

constexpr std::chrono::milliseconds kDwellStep{10};

// "1 module", "2 switches"
std::string Count(std::size_t n, const std::string& what) {
    const bool sibilant = what.ends_with("ch");
    return std::to_string(n) + " " + what + (n == 1 ? "" : sibilant ? "es" : "s");
}

// The frames of one run, and where they go.
struct Work {
    std::vector<line::Step> steps;
    std::optional<line::Step> when_stopped; // sent once when the run is stopped
    int com = 0;
    unsigned baud = 9600;
};

// Waits out a step's dwell in short pauses, so that Ctrl-C is not kept waiting.
void Dwell(std::chrono::milliseconds dwell, System& system) {
    const auto until = system.clock.Now().steady + dwell;
    for (auto now = system.clock.Now().steady; now < until && system.stop_requests() == 0;
         now = system.clock.Now().steady) {
        system.clock.Sleep(std::min<std::chrono::microseconds>(kDwellStep, until - now));
    }
}

// The steps sent and checked through the open port; a scan shows only the probes that heard
// something.
int Send(const Invocation& invocation, const Work& work, System& system, Report& report,
         tool::Port& port) {
    const bool scan = invocation.action == Action::Scan;
    const line::ExchangeSettings settings{work.baud, invocation.margin, invocation.retries,
                                          invocation.line_echo};
    line::Exchange exchange(port, system.clock, settings,
                            [&system] { return system.stop_requests() > 0; });
    bool stopped = false;
    bool all_as_expected = true;
    int found = 0;
    int probes = 0;
    for (const line::Step& step : work.steps) {
        if (system.stop_requests() > 0 || system.output.Failed()) {
            stopped = true;
            break;
        }
        const line::Result result = exchange.Run(step);
        ++probes;
        if (result.outcome == line::Outcome::Failed) {
            report.Done(step, result);
            report.Finish(kPortFailed, true);
            system.output.Error("relay-ctl: " + (result.failure != 0 ? port.Failure(result.failure)
                                                                     : result.error));
            return kPortFailed;
        }
        // Any good frame from the address it probes shows a device there.
        const bool heard =
            result.outcome == line::Outcome::Answered || result.outcome == line::Outcome::Other;
        if (!scan || heard || !result.heard.empty()) {
            report.Done(step, result);
        }
        found += scan && heard ? 1 : 0;
        all_as_expected = all_as_expected && line::AsExpected(result.outcome);
        if (result.outcome == line::Outcome::Stopped) {
            stopped = true;
            break;
        }
        Dwell(step.dwell, system);
    }
    // A relay left on by an interrupted walk is a hazard on site: its channels go off unless
    // the user asks a second time.
    if (stopped && work.when_stopped && system.stop_requests() < 2) {
        line::Exchange last(port, system.clock, settings,
                            [&system] { return system.stop_requests() > 1; });
        report.Done(*work.when_stopped, last.Run(*work.when_stopped));
    }
    if (scan) {
        report.Note(std::to_string(probes) + " probes, " + std::to_string(found) + " answered");
    }
    const bool good = !stopped && (scan ? found > 0 : all_as_expected);
    const int status = good ? kAllAsExpected : kNotAsExpected;
    report.Finish(status, stopped);
    if (system.output.Failed()) {
        system.output.Error("relay-ctl: cannot write to standard output; stopped");
        return kNotAsExpected;
    }
    return status;
}

// Why the report cannot go where it is asked to, or nothing: onto the plan it would write over
// it, onto a serial port it would go out on the line.
std::string ReportRefusal(const Invocation& invocation, System& system) {
    const auto path = tool::PathFromUtf8(invocation.report);
    if (!invocation.plan.empty() && tool::SameFile(path, tool::PathFromUtf8(invocation.plan))) {
        return "is the plan; it would be written over";
    }
    std::vector<serial::ComPort> ports;
    serial::ListComPorts(ports, system.port_map);
    for (const serial::ComPort& port : ports) {
        if (!port.device.empty() && tool::SameFile(path, tool::PathFromUtf8(port.device))) {
            return "is the serial port COM" + std::to_string(port.number) +
                   "; the report would go out on the line";
        }
    }
    return {};
}

} // namespace

int Run(const Invocation& invocation, System& system) {
    Work work{invocation.steps, invocation.when_stopped, invocation.com, invocation.baud};
    if (invocation.action == Action::Scan) {
        work.steps = ScanSteps(invocation.scan);
    }
    if (invocation.action == Action::Check || invocation.action == Action::Apply) {
        const plan::PlanRead read = plan::ReadPlanFile(tool::PathFromUtf8(invocation.plan));
        for (const plan::PlanError& error : read.errors) {
            system.output.Error("relay-ctl: " + plan::ErrorText(invocation.plan, error));
        }
        if (!read.site) {
            system.output.Error("relay-ctl: nothing was sent");
            return kBadRequest;
        }
        const plan::Site& site = *read.site;
        work.steps = ApplySteps(site);
        work.com = invocation.port.empty() ? site.com : invocation.com;
        work.baud = invocation.baud_given ? invocation.baud : site.baud;
        if (invocation.action == Action::Check) {
            system.output.Line(invocation.plan + ": " + Count(site.modules.size(), "module") +
                               " and " + Count(site.switches.size(), "switch") + " on " +
                               site.port + " at " + std::to_string(site.baud) +
                               " baud; apply sends " + Count(work.steps.size(), "frame"));
            return system.output.Failed() ? kNotAsExpected : kAllAsExpected;
        }
    }
    Report report(system.output, invocation.json);
    if (!invocation.report.empty()) {
        if (const std::string refusal = ReportRefusal(invocation, system); !refusal.empty()) {
            system.output.Error("relay-ctl: --report " + invocation.report + " " + refusal);
            return kBadRequest;
        }
        if (!report.WriteTo(invocation.report)) {
            system.output.Error("relay-ctl: cannot write " + invocation.report);
            return kBadRequest;
        }
    }
    int status = kAllAsExpected;
    if (invocation.dry_run) {
        for (const line::Step& step : work.steps) {
            report.Planned(step);
        }
        status = system.output.Failed() ? kNotAsExpected : kAllAsExpected;
    } else {
        tool::Port port(system.pcomm);
        if (std::string error = port.Open(work.com, work.baud); !error.empty()) {
            report.AbandonFile(); // nothing was done: an earlier report stays as it was
            system.output.Error("relay-ctl: " + error);
            return kPortFailed;
        }
        status = Send(invocation, work, system, report, port);
    }
    if (!invocation.report.empty() && !report.CommitFile()) {
        system.output.Error("relay-ctl: cannot write " + invocation.report +
                            "; the report is incomplete");
        return status == kAllAsExpected ? kNotAsExpected : status;
    }
    return status;
}

int Main(const std::vector<std::string>& args) {
    tool::StreamOutput output(tool::StandardOutput(), tool::StandardError(), tool::kLineEnd);
    const ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.invocation) {
        if (parsed.status == 0) {
            output.Line(parsed.text);
            return kAllAsExpected;
        }
        output.Error("relay-ctl: " + parsed.text);
        output.Error("run relay-ctl --help, or relay-ctl SUBCOMMAND --help");
        return kBadRequest;
    }
    serial::PcommBinding pcomm(
        serial::SystemLibraryLoader(), serial::LibraryCandidates(serial::ProgramFolder()),
        [&output](const std::string& message) { output.Error("relay-ctl: " + message); });
    tool::SystemClock clock;
    tool::CatchStopRequests();
    System system{output, clock, pcomm, serial::SystemPortMap(), tool::StopRequests};
    const int status = Run(*parsed.invocation, system);
    tool::Stopped();
    return status;
}

} // namespace ctl
