// relay-ctl: commissions relay modules and wall switches from the command line or a site plan.
// A step goes from here (the steps of ctl/commands.cpp) through line/exchange.cpp, which sends
// its frame and checks the answer, to ctl/report.cpp, which says how it went.

#include "ctl/run.h"

#include "ctl/capture.h"
#include "ctl/compare.h"
#include "ctl/progress.h"
#include "ctl/report.h"
#include "line/exchange.h"
#include "plan/plan_file.h"
#include "serial/library_loader.h"
#include "serial/pcomm_binding.h"
#include "serial/port_list.h"
#include "tool/com_of_device.h"
#include "tool/port.h"
#include "tool/same_file.h"
#include "tool/sha256.h"
#include "tool/staged_file.h"
#include "tool/stop_request.h"
#include "tool/utf8_path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <variant>

namespace ctl {
namespace {

// The longest single sleep in Dwell, which bounds how late a stop request is noticed during a
// dwell.
constexpr std::chrono::milliseconds kDwellStep{10};

// "1 module", "2 switches"
std::string Count(std::size_t n, const std::string& what) {
    // Only names ending in "ch" take "es": "switch" gives "2 switches" and "frame" gives "3
    // frames".
    const bool sibilant = what.ends_with("ch");
    return std::to_string(n) + " " + what + (n == 1 ? "" : sibilant ? "es" : "s");
}

// The frames of one run, and where they go.
struct Work {
    std::vector<line::Step> steps;
    std::optional<line::Step> when_stopped; // sent once when the run is stopped
    int com = 0;
    unsigned baud = 9600;
    // Set only when the run reads a plan; Conclude's compare branch dereferences it.
    std::optional<plan::Site> site; // the plan's, for the subcommands that read one
};

// How the steps went.
struct Sent {
    std::vector<line::Result> results; // one per step sent, in order
    bool stopped = false;
    // Set when the port failed mid-run; Conclude then returns kPortFailed without looking at the
    // results.
    bool port_failed = false;
};

// Scan and Capture both send the scan range's probe steps and judge them with Found.
bool Probing(const Invocation& invocation) {
    return invocation.action == Action::Scan || invocation.action == Action::Capture;
}

// A probe found a device: any good frame from the address it probes shows one there.
bool Found(const line::Result& result) {
    return result.outcome == line::Outcome::Answered || result.outcome == line::Outcome::Other;
}

// Waits out a step's dwell in short pauses, so that Ctrl-C is not kept waiting.
void Dwell(std::chrono::milliseconds dwell, System& system) {
    // The clock is reread after every sleep, so the end does not drift with sleep lengths. A 25 ms
    // dwell sleeps about 10, 10 and 5 ms, and any stop request ends it early.
    const auto until = system.clock.Now().steady + dwell;
    for (auto now = system.clock.Now().steady; now < until && system.stop_requests() == 0;
         now = system.clock.Now().steady) {
        system.clock.Sleep(std::min<std::chrono::microseconds>(kDwellStep, until - now));
    }
}

// The steps sent and checked through the open port; probes are shown only when they heard
// something.
Sent Send(const Invocation& invocation, const Work& work, System& system, Report& report,
          tool::Port& port) {
    const bool probing = Probing(invocation);
    const line::ExchangeSettings settings{work.baud, invocation.margin, invocation.retries,
                                          invocation.line_echo};
    // At 0, the first stop request ends an exchange's wait. It is raised to 1 before the all-off
    // step, so only a second request cuts that step short.
    int stops_heeded = 0; // stop requests beyond this many end a wait
    line::Exchange exchange(port, system.clock, settings, [&system, &stops_heeded] {
        return system.stop_requests() > stops_heeded;
    });
    // Only probing, apply and a walk get the progress line, and never with --json.
    const bool long_run =
        probing || invocation.action == Action::Apply || invocation.subcommand == "walk";
    Progress progress(system.output, system.clock, probing ? "probes" : "steps",
                      probing ? "found" : "answered", work.steps.size(),
                      long_run && !invocation.json);
    Sent sent;
    for (const line::Step& step : work.steps) {
        // A stop request or a failed standard output ends the loop before the next step is sent.
        if (system.stop_requests() > 0 || system.output.Failed()) {
            sent.stopped = true;
            break;
        }
        line::Result result = exchange.Run(step);
        // A port failure ends the run at once and the all-off step is not tried. The progress line
        // is erased first so that the step's line and the error are not mixed into it.
        if (result.outcome == line::Outcome::Failed) {
            progress.Erase();
            report.Done(step, result);
            system.output.Error("relay-ctl: " + (result.failure != 0 ? port.Failure(result.failure)
                                                                     : result.error));
            sent.port_failed = true;
            return sent;
        }
        // Probes that heard nothing are left out of the report, so a scan lists only addresses
        // with something there. Those probes still count in the progress line and in the results.
        if (!probing || Found(result) || !result.heard.empty()) {
            report.Done(step, result);
        }
        progress.Done(probing ? Found(result) : line::AsExpected(result.outcome));
        // A step the exchange itself reports as Stopped also ends the loop, and its result is
        // kept.
        sent.stopped = result.outcome == line::Outcome::Stopped;
        sent.results.push_back(std::move(result));
        if (sent.stopped) {
            break;
        }
        // Every step that was not stopped is followed by its dwell, the last one included.
        Dwell(step.dwell, system);
    }
    progress.Erase();
    // A relay left on by an interrupted walk is a hazard on site: its channels go off unless
    // the user asks a second time.
    if (sent.stopped && work.when_stopped && system.stop_requests() < 2) {
        // The first stop request has been handled, so this exchange is cut short only by another
        // one.
        stops_heeded = 1;
        const line::Result result = exchange.Run(*work.when_stopped);
        report.Done(*work.when_stopped, result);
        if (result.outcome == line::Outcome::Failed) {
            system.output.Error("relay-ctl: " + (result.failure != 0 ? port.Failure(result.failure)
                                                                     : result.error));
            sent.port_failed = true;
        }
        // Any outcome that is not as expected leaves the device's channels unknown, which the note
        // says.
        if (!line::AsExpected(result.outcome)) {
            report.Note(work.when_stopped->device + " may still have a channel on");
        }
    }
    return sent;
}

// Why a file cannot be written where it is asked to, or nothing: onto the plan it would write
// over it, onto a serial port it would go out on the line.
std::string WriteRefusal(const std::string& utf8_path, const Invocation& invocation,
                         System& system) {
    const auto path = tool::PathFromUtf8(utf8_path);
    // Checked only when a plan was given.
    if (!invocation.plan.empty() && tool::SameFile(path, tool::PathFromUtf8(invocation.plan))) {
        return "is the plan; it would be written over";
    }
    // A path the port map ties to a COM number is a serial device, and writing there would put the
    // bytes on the line.
    if (const auto com = tool::ComOfDevice(path, system.port_map)) {
        return "is the serial port COM" + std::to_string(*com) + "; it would go out on the line";
    }
    return {};
}

// Whether --only's `name` names this device: its label, or "module:3", "switch:5".
bool Names(const std::string& name, const std::string& label, const char* kind, int address) {
    // A label matches only when the device has one; "module:3" matches module address 3 whatever
    // its label.
    return (!label.empty() && name == label) ||
           name == std::string(kind) + ":" + std::to_string(address);
}

// The plan's devices named by --only, without the scene trigger that would reach every module;
// or what names none of them.
std::variant<plan::Site, std::string> OnlyNamed(const plan::Site& site,
                                                const std::vector<std::string>& names) {
    // The copy keeps the plan's settings but none of its devices. It drops the scene trigger, so
    // applying a subset cannot reach modules outside it.
    plan::Site only = site;
    only.trigger_scene.reset();
    only.modules.clear();
    only.switches.clear();
    std::vector<bool> used(names.size(), false);
    // Every name that matches is marked used; a device matched by several names is still added
    // once.
    const auto named = [&](const std::string& label, const char* kind, int address) {
        bool any = false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (Names(names[i], label, kind, address)) {
                used[i] = any = true;
            }
        }
        return any;
    };
    for (const plan::Module& module : site.modules) {
        if (named(module.label, "module", module.address)) {
            only.modules.push_back(module);
        }
    }
    for (const plan::Switch& wall : site.switches) {
        if (named(wall.label, "switch", wall.address)) {
            only.switches.push_back(wall);
        }
    }
    // One name that matched nothing rejects the whole selection, so a mistyped name never quietly
    // applies to fewer devices.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!used[i]) {
            return "--only " + names[i] +
                   ": the plan has no such device (a label, module:ADDRESS or switch:ADDRESS)";
        }
    }
    return only;
}

// The plan's work for check, apply and compare; nullopt (and the errors said) when it is wrong.
std::optional<Work> PlanWork(const Invocation& invocation, System& system) {
    const plan::PlanRead read = plan::ReadPlanFile(tool::PathFromUtf8(invocation.plan));
    for (const plan::PlanError& error : read.errors) {
        system.output.Error("relay-ctl: " + plan::ErrorText(invocation.plan, error));
    }
    if (!read.site) {
        return std::nullopt;
    }
    // A port on the command line takes precedence over the plan's. A com of 0 is resolved from the
    // plan's port through the port map.
    int com = invocation.port.empty() ? read.site->com : invocation.com;
    if (com == 0) { // a device path: the port map numbers it
        const auto found = tool::ComOfDevice(tool::PathFromUtf8(read.site->port), system.port_map);
        if (!found) {
            system.output.Error("relay-ctl: " + invocation.plan + ": port " + read.site->port +
                                " is no serial port of this machine (is the adapter plugged in?)");
            return std::nullopt;
        }
        com = *found;
    }
    // --baud replaces the plan's rate only when given, so baud_given separates an explicit 9600
    // from the default.
    Work work{{},
              std::nullopt,
              com,
              invocation.baud_given ? invocation.baud : read.site->baud,
              *read.site};
    if (!invocation.only.empty()) {
        auto only = OnlyNamed(*read.site, invocation.only);
        if (const auto* error = std::get_if<std::string>(&only)) {
            system.output.Error("relay-ctl: " + *error);
            return std::nullopt;
        }
        work.site = std::get<plan::Site>(std::move(only));
    }
    // Check and Apply build the same apply steps; Check only counts them.
    work.steps =
        invocation.action == Action::Compare ? CompareSteps(*work.site) : ApplySteps(*work.site);
    return work;
}

// After the steps: what the run makes of them, and its status.
int Conclude(const Invocation& invocation, const Work& work, const Sent& sent, System& system,
             Report& report) {
    if (sent.port_failed) {
        return kPortFailed;
    }
    const bool stopped = sent.stopped;
    // Results hold only steps actually sent, so a stopped scan reports fewer probes than its range
    // holds.
    if (Probing(invocation)) {
        const auto found = std::ranges::count_if(sent.results, Found);
        report.Note(std::to_string(sent.results.size()) + " probes, " + std::to_string(found) +
                    " answered");
        if (invocation.action == Action::Scan) {
            // A scan passes only when it found something and ran to the end.
            return found > 0 && !stopped ? kAllAsExpected : kNotAsExpected;
        }
        if (stopped) {
            report.Note("stopped: no plan written");
            return kNotAsExpected;
        }
        const CaptureContext context{"COM" + std::to_string(work.com), work.baud, invocation.scan,
                                     system.clock.Now().wall};
        const auto plan_text = CapturedPlan(context, work.steps, sent.results);
        if (!plan_text) {
            report.Note("nothing answered: no plan written");
            return kNotAsExpected;
        }
        tool::StagedFile out;
        // The plan goes through a staged file, so it takes its place at --out only on Commit.
        if (out.Open(tool::PathFromUtf8(invocation.out))) {
            out.Write(*plan_text);
        }
        // A failed open skips the write and shows in IsOpen; a failed write or move shows in
        // Commit.
        if (!out.IsOpen() || !out.Commit()) {
            system.output.Error("relay-ctl: cannot write " + invocation.out);
            return kNotAsExpected;
        }
        report.Note("wrote " + invocation.out);
        return kAllAsExpected;
    }
    if (invocation.action == Action::Compare) {
        // A stopped compare never passes, even if every verdict given says same.
        bool all_same = !stopped;
        for (const Verdict& verdict : CompareVerdicts(*work.site, sent.results)) {
            report.Judged(verdict.device, NamesOf(verdict.kind).text, NamesOf(verdict.kind).json,
                          verdict.details);
            all_same = all_same && verdict.kind == Verdict::Kind::Same;
        }
        return all_same ? kAllAsExpected : kNotAsExpected;
    }
    // Apply and the frame subcommands pass only when every sent step was as expected and none was
    // cut off by a stop. An empty list of results passes.
    const bool all_as_expected = std::ranges::all_of(
        sent.results, [](const line::Result& r) { return line::AsExpected(r.outcome); });
    return all_as_expected && !stopped ? kAllAsExpected : kNotAsExpected;
}

// "relay-ctl apply site.toml", as the handover page is titled.
std::string RunTitle(const Invocation& invocation) {
    // Only the plan's file name, not its folder, appears in the title.
    const std::string plan =
        invocation.plan.empty()
            ? ""
            : " " + tool::Utf8FromPath(tool::PathFromUtf8(invocation.plan).filename());
    return "relay-ctl " + invocation.subcommand + plan;
}

// What the handover page lists at its top: the plan and its fingerprint, the line, the time.
std::vector<std::pair<std::string, std::string>> RunFacts(const Invocation& invocation,
                                                          const Work& work, System& system) {
    std::vector<std::pair<std::string, std::string>> facts;
    if (!invocation.plan.empty()) {
        // The fingerprint covers the file's bytes as they are read here, after PlanWork parsed the
        // plan.
        std::ifstream file(tool::PathFromUtf8(invocation.plan), std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        facts.emplace_back("plan", invocation.plan);
        facts.emplace_back("plan SHA-256", tool::Sha256Hex(bytes.str()));
    }
    facts.emplace_back("line", "COM" + std::to_string(work.com) + " at " +
                                   std::to_string(work.baud) + " baud");
    facts.emplace_back("run", tool::IsoText(system.clock.Now().wall));
    return facts;
}

} // namespace

int Run(const Invocation& invocation, System& system) {
    // Frame subcommands use the command line's steps, port and rate. Probing replaces the steps,
    // and a plan replaces the whole Work.
    Work work{invocation.steps, invocation.when_stopped, invocation.com, invocation.baud, {}};
    if (Probing(invocation)) {
        work.steps = ScanSteps(invocation.scan);
    }
    const bool reads_plan = invocation.action == Action::Check ||
                            invocation.action == Action::Apply ||
                            invocation.action == Action::Compare;
    // A plan that cannot be read or resolved ends the run before any report file is opened.
    if (reads_plan) {
        auto planned = PlanWork(invocation, system);
        if (!planned) {
            system.output.Error("relay-ctl: nothing was sent");
            return kBadRequest;
        }
        work = std::move(*planned);
        if (invocation.action == Action::Check) {
            const plan::Site& site = *work.site;
            system.output.Line(invocation.plan + ": " + Count(site.modules.size(), "module") +
                               " and " + Count(site.switches.size(), "switch") + " on " +
                               site.port + " at " + std::to_string(site.baud) +
                               " baud; apply sends " + Count(work.steps.size(), "frame"));
            // Check never opens the port; its status reflects only whether the summary line could
            // be written.
            return system.output.Failed() ? kNotAsExpected : kAllAsExpected;
        }
    }
    // These checks come before the report file is opened and before any frame goes out. A dry run
    // writes no plan, so it skips them.
    if (invocation.action == Action::Capture && !invocation.dry_run) {
        const auto out = tool::PathFromUtf8(invocation.out);
        std::string refusal = WriteRefusal(invocation.out, invocation, system);
        std::error_code error;
        // The report path is compared as a file and as normalized text; the text comparison also
        // works for paths that do not exist yet.
        if (!invocation.report.empty() &&
            (tool::SameFile(out, tool::PathFromUtf8(invocation.report)) ||
             out.lexically_normal() == tool::PathFromUtf8(invocation.report).lexically_normal())) {
            refusal = "is the report too; one would write over the other";
        } else if (refusal.empty() && !invocation.force && std::filesystem::exists(out, error)) {
            refusal = "exists; add --force to write over it";
        }
        if (!refusal.empty()) {
            system.output.Error("relay-ctl: --out " + invocation.out + " " + refusal);
            return kBadRequest;
        }
    }
    Report report(system.output, invocation.json);
    // The report path gets the same plan and serial-port refusals and is then opened. The page is
    // described only after that, with the work's final port and rate.
    if (!invocation.report.empty()) {
        if (const std::string refusal = WriteRefusal(invocation.report, invocation, system);
            !refusal.empty()) {
            system.output.Error("relay-ctl: --report " + invocation.report + " " + refusal);
            return kBadRequest;
        }
        if (!report.WriteTo(invocation.report)) {
            system.output.Error("relay-ctl: cannot write " + invocation.report);
            return kBadRequest;
        }
        report.Describe(RunTitle(invocation), RunFacts(invocation, work, system));
    }
    int status = kAllAsExpected;
    // A dry run lists every step's frame without opening the port or calling Finish, so no table
    // follows.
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
        const Sent sent = Send(invocation, work, system, report, port);
        status = Conclude(invocation, work, sent, system, report);
        // A port failure is passed as stopped, so the closing line says the run did not reach its
        // end.
        report.Finish(status, sent.stopped || sent.port_failed);
        if (system.output.Failed()) {
            system.output.Error("relay-ctl: cannot write to standard output; stopped");
            // A failed standard output turns a pass into kNotAsExpected and keeps any other status
            // as it is.
            status = status == kAllAsExpected ? kNotAsExpected : status;
        }
    }
    // The report file is committed after a dry run and after a real run alike; a port that failed
    // to open abandoned it and returned above.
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
    // Without an invocation, status 0 means help, which goes to standard output; any other status
    // is a bad command line.
    if (!parsed.invocation) {
        if (parsed.status == 0) {
            output.Line(parsed.text);
            return kAllAsExpected;
        }
        output.Error("relay-ctl: " + parsed.text);
        output.Error("run relay-ctl --help, or relay-ctl SUBCOMMAND --help");
        return kBadRequest;
    }
    // The binding looks for candidate library files in the program's folder and reports its load
    // problems as relay-ctl errors.
    serial::PcommBinding pcomm(
        serial::SystemLibraryLoader(), serial::LibraryCandidates(serial::ProgramFolder()),
        [&output](const std::string& message) { output.Error("relay-ctl: " + message); });
    tool::SystemClock clock;
    // Stop requests are caught before Run, so a Ctrl-C during the run is counted; Send and Dwell
    // read that count through system.stop_requests.
    tool::CatchStopRequests();
    System system{output, clock, pcomm, serial::SystemPortMap(), tool::StopRequests};
    const int status = Run(*parsed.invocation, system);
    tool::Stopped();
    return status;
}

} // namespace ctl
