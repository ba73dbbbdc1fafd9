// relay-ctl and relay-bus-sim as two processes on a pseudo-terminal, as an installer would run
// them to rehearse a site: an apply with every outcome, scans, a walk, Ctrl-C and a line that
// vanishes in the middle of an apply, a plan with errors; and, on a real UART in loopback, a
// line that returns every frame sent.

#include "platform/portmap/portmap.h"
#include "tests/support/process.h"
#include "tests/support/sim_port_line.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class CtlSession : public ::testing::Test {
  protected:
    // Starts the simulator with these options; its COM port.
    std::string StartSim(const std::vector<std::string>& args) {
        sim = std::make_unique<test_support::Process>(RELAY_BUS_SIM_PATH, args, folder.path());
        const auto first = sim->ReadLine();
        const auto port = first ? test_support::ParseSimPortLine(*first) : std::nullopt;
        EXPECT_TRUE(port) << first.value_or("") << sim->Stderr();
        sim_device = port ? port->device : "";
        return "COM" + std::to_string(port ? port->com : 0);
    }

    // relay-ctl run to its end: its exit status; its output in `out`, `err`.
    int Ctl(const std::vector<std::string>& args) {
        test_support::Process ctl(RELAY_CTL_PATH, args, folder.path());
        const int status = ctl.Wait();
        out = ctl.Stdout();
        err = ctl.Stderr();
        return status;
    }

    std::string Plan(const std::string& text, const std::string& name = "site.toml") {
        const fs::path path = folder.path() / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // The JSON lines of steps for `device` and command: their outcomes.
    std::vector<std::string> Outcomes(const std::string& device) const {
        std::vector<std::string> outcomes;
        static const std::regex outcome(R"re("outcome":"([a-z_]+)")re");
        for (const std::string& line : Lines(out)) {
            std::smatch m;
            if (line.find("\"device\":\"" + device + "\"") != std::string::npos &&
                std::regex_search(line, m, outcome)) {
                outcomes.push_back(m[1]);
            }
        }
        return outcomes;
    }

    test_support::TempFolder folder{"ctl_session"};
    std::unique_ptr<test_support::Process> sim;
    std::string sim_device; // the pseudo-terminal behind the simulator's port
    std::string out;
    std::string err;
};

// Module 1 and switch 5 answer, losing half their answers on the way (seed 4 loses at most one
// in a row); module 2 never answers; module 3 listens at 9600 where the plan says 19200.
const std::string kSite = R"([line]
port = "COM1"
baud = 9600
trigger_scene = 1

[[module]]
label = "kitchen"
address = 1
power_on = "1,3"
input = "rocker switch"
[[module.scene]]
number = 1
on = "1,3"
enabled = "all"
[[module.scene]]
number = 2
on = "2"
enabled = "1-4"

[[module]]
label = "cellar"
address = 2
power_on = "none"

[[module]]
label = "attic"
address = 3
baud = 19200
power_on = "1"

[[switch]]
label = "door"
address = 5
keys = { 1 = "1:1", 2 = "scene:1" }
)";

TEST_F(CtlSession, AnApplyReportsEveryOutcome) {
    const std::string port = StartSim({"--modules", "1-3", "--switches", "5", "--silent", "2",
                                       "--drop", "50", "--seed", "4", "--rates"});
    EXPECT_EQ(Ctl({"apply", Plan(kSite), "--port", port, "--json", "--retries", "3"}), 1) << err;
    EXPECT_THAT(Outcomes("kitchen (module 1)"),
                ElementsAre("answered", "answered", "answered", "answered"));
    EXPECT_THAT(Outcomes("cellar (module 2)"), ElementsAre("no_answer"));
    EXPECT_THAT(Outcomes("attic (module 3)"), ElementsAre("no_answer"));
    EXPECT_THAT(Outcomes("door (switch 5)"), ElementsAre("answered", "answered", "answered"));
    EXPECT_THAT(Outcomes("every module"), ElementsAre("sent", "sent")); // at 9600 and 19200
    // Some answers were lost and asked for again.
    EXPECT_THAT(out, HasSubstr("\"attempts\":2"));
    EXPECT_THAT(Lines(out).back(),
                HasSubstr("{\"summary\":{\"steps\":11,\"answered\":7,\"sent\":2,"));
}

// The simulator, rehearsing the plan, has each module listen where the plan says: the scene
// reaches the module at 19200 (its own rate) and the one moved there, as well as the one at 9600
// (each takes it, and has no such scene stored).
TEST_F(CtlSession, ATriggeredSceneReachesEveryModuleAtItsRate) {
    const std::string plan = Plan(R"([line]
port = "COM1"
baud = 9600
trigger_scene = 1
[[module]]
address = 1
baud = 19200
[[module]]
address = 2
new_baud = 19200
[[module]]
address = 3
)");
    const std::string port = StartSim({"--plan", plan});
    EXPECT_EQ(Ctl({"apply", plan, "--port", port}), 0) << out << err;
    sim->Signal(SIGTERM);
    EXPECT_EQ(sim->Wait(), 0);
    const std::string heard = sim->Stdout();
    for (const char* module : {"module 1", "module 2", "module 3"}) {
        EXPECT_THAT(heard, HasSubstr(std::string(module) + ": no scene 1, unchanged")) << heard;
    }
}

TEST_F(CtlSession, AScanOverTwoRatesFindsExactlyTheDevicesThere) {
    const std::string port =
        StartSim({"--modules", "2", "--switches", "3,7", "--rates", "--modbus-reads"});
    ASSERT_EQ(Ctl({"--port", port, "switch-set-baud", "--address", "7", "--to", "19200"}), 0)
        << out << err;
    ASSERT_EQ(
        Ctl({"--port", port, "--json", "scan", "--to", "9", "--bauds", "9600,19200", "--switches"}),
        0)
        << err;
    std::vector<std::string> found;
    static const std::regex probe(R"re("device":"([a-z 0-9]+)".*"outcome":"answered")re");
    const auto collect = [&] {
        found.clear();
        for (const std::string& line : Lines(out)) {
            std::smatch m;
            if (std::regex_search(line, m, probe)) {
                found.push_back(m[1]);
            }
        }
    };
    collect();
    EXPECT_THAT(found, ElementsAre("switch 3", "switch 7")); // 3 at 9600, 7 at 19200
    EXPECT_THAT(out, HasSubstr("{\"note\":\"18 probes, 2 answered\"}"));

    ASSERT_EQ(Ctl({"--port", port, "--json", "scan", "--to", "9"}), 0) << err;
    collect();
    EXPECT_THAT(found, ElementsAre("module 2", "switch 3"));
}

TEST_F(CtlSession, AWalkSwitchesEachChannelInTurn) {
    const std::string port = StartSim({"--modules", "4"});
    EXPECT_EQ(Ctl({"--port", port, "walk", "--address", "4", "--dwell", "10"}), 0) << err;
    EXPECT_THAT(Lines(out), Contains(HasSubstr("module 4  walk: channel 16 on: answered")));
    EXPECT_THAT(Lines(out).back(), "17 of 17 steps as expected");
}

// Ctrl-C while a frame waits for its answer: that step ends, no further frame is sent, and the
// report of what was done is printed and written.
TEST_F(CtlSession, CtrlCInTheMiddleOfAnApplyLeavesItsReport) {
    const std::string port =
        StartSim({"--modules", "1-3", "--switches", "5", "--answer-delay", "150"});
    const std::string report = (folder.path() / "report.txt").string();
    test_support::Process ctl(
        RELAY_CTL_PATH, {"apply", Plan(kSite), "--port", port, "--report", report}, folder.path());
    const auto first = ctl.ReadLine();
    ASSERT_TRUE(first) << ctl.Stderr();
    EXPECT_THAT(*first, HasSubstr("kitchen (module 1)  power-on: answered"));
    ctl.Signal(SIGINT);
    EXPECT_EQ(ctl.Wait(), 1);
    const auto lines = Lines(ctl.Stdout());
    EXPECT_LE(lines.size(), 8u); // one or two steps, then the table
    EXPECT_THAT(lines.back(), HasSubstr("steps as expected; stopped before the end"));
    std::ifstream file(report);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), ctl.Stdout());
}

// Ctrl-C in a walk: the channel that is on goes off before relay-ctl ends, and the summary says
// the run was stopped.
TEST_F(CtlSession, CtrlCInAWalkSwitchesTheModuleOff) {
    const std::string port = StartSim({"--modules", "4"});
    test_support::Process ctl(
        RELAY_CTL_PATH, {"--port", port, "--json", "walk", "--address", "4", "--dwell", "60000"},
        folder.path());
    ASSERT_TRUE(ctl.ReadLine()) << ctl.Stderr(); // channel 1 is on, for a minute
    ctl.Signal(SIGINT);
    EXPECT_EQ(ctl.Wait(), 1);
    const auto lines = Lines(ctl.Stdout());
    ASSERT_EQ(lines.size(), 3u) << ctl.Stdout();
    EXPECT_THAT(lines[1], HasSubstr("\"command\":\"walk: all off\""));
    EXPECT_THAT(lines[1], HasSubstr("\"outcome\":\"answered\""));
    EXPECT_THAT(lines[2], HasSubstr("\"stopped\":true"));
}

// Ctrl-C while a silent device is waited for: the wait ends at once rather than at its 3 s
// time-out, and the step says it was stopped.
TEST_F(CtlSession, CtrlCEndsAWaitAtOnce) {
    const std::string port = StartSim({"--modules", "4", "--silent", "4"});
    test_support::Process ctl(RELAY_CTL_PATH,
                              {"--port", port, "--json", "--timeout", "600000", "power-on",
                               "--address", "4", "--on", "1"},
                              folder.path());
    // Once the simulator has the frame, relay-ctl is waiting for its answer.
    for (auto line = sim->ReadLine(); line && line->find("silent") == std::string::npos;
         line = sim->ReadLine()) {
    }
    ctl.Signal(SIGINT);
    EXPECT_EQ(ctl.Wait(), 1); // the test's own time-out is the watchdog
    const auto lines = Lines(ctl.Stdout());
    ASSERT_EQ(lines.size(), 2u) << ctl.Stdout();
    EXPECT_THAT(lines[0], HasSubstr("\"outcome\":\"stopped\""));
    EXPECT_THAT(lines[1], HasSubstr("\"stopped\":true"));
}

// The adapter unplugged in the middle of an apply: relay-ctl says which code the port failed with,
// exits 3, and reports what was done.
TEST_F(CtlSession, ALineThatVanishesEndsTheApplyWithItsReport) {
    const std::string port =
        StartSim({"--modules", "1-3", "--switches", "5", "--answer-delay", "100"});
    test_support::Process ctl(RELAY_CTL_PATH, {"apply", Plan(kSite), "--port", port},
                              folder.path());
    ASSERT_TRUE(ctl.ReadLine()) << ctl.Stderr();
    sim.reset(); // killed
    EXPECT_EQ(ctl.Wait(), 3);
    EXPECT_THAT(ctl.Stderr(), HasSubstr("relay-ctl: " + port + " failed (code -"));
    EXPECT_THAT(Lines(ctl.Stdout()), Contains(HasSubstr("kitchen (module 1)  power-on: answered")));
    EXPECT_THAT(Lines(ctl.Stdout()).back(), HasSubstr("steps as expected; stopped before the end"));
}

// The last day on site against the simulator: a compare that finds a changed key, a capture
// whose plan applies back to the same key maps, one device repaired with --only.
TEST_F(CtlSession, ASiteComparedCapturedAndRepaired) {
    const std::string plan = Plan(R"([line]
port = "COM1"
baud = 9600
[[module]]
label = "kitchen"
address = 1
power_on = "1,3"
[[module]]
address = 2
new_baud = 19200
[[switch]]
label = "door"
address = 5
keys = { 1 = "1:1", 2 = "scene:1", 8 = "2:16" }
)");
    const std::string port = StartSim({"--plan", plan, "--modbus-reads"});
    ASSERT_EQ(Ctl({"apply", plan, "--port", port}), 0) << out << err;
    ASSERT_EQ(Ctl({"compare", plan, "--port", port}), 0) << out << err;

    ASSERT_EQ(Ctl({"--port", port, "write-settings", "--address", "5", "--key", "1=1:1", "--key",
                   "2=1:4", "--key", "8=2:16"}),
              0)
        << out << err;
    EXPECT_EQ(Ctl({"compare", plan, "--port", port}), 1);
    EXPECT_THAT(out, HasSubstr("door (switch 5): different: key 2: plan scene:1, site 1:4"));
    EXPECT_THAT(out, HasSubstr("kitchen (module 1): same: found at address 1, 9600 baud"));
    EXPECT_THAT(out, HasSubstr("module 2: same: found at address 2, 19200 baud"));

    const std::string captured = (folder.path() / "captured.toml").string();
    ASSERT_EQ(Ctl({"--port", port, "--timeout", "50", "capture", "--out", captured, "--to", "6",
                   "--bauds", "9600,19200"}),
              0)
        << out << err;
    ASSERT_EQ(Ctl({"check", captured}), 0) << err;
    ASSERT_EQ(Ctl({"--port", port, "clear-settings", "--address", "5"}), 0) << err;
    ASSERT_EQ(Ctl({"apply", captured, "--port", port}), 0) << out << err;
    EXPECT_EQ(Ctl({"compare", captured, "--port", port}), 0) << out;

    // The door replaced: its plan's key map back on it alone.
    ASSERT_EQ(Ctl({"apply", plan, "--port", port, "--only", "door"}), 0) << out << err;
    EXPECT_THAT(Lines(out), ElementsAre(HasSubstr("enter-settings"), HasSubstr("write-settings"),
                                        HasSubstr("exit-setup"), ::testing::StartsWith("device"),
                                        ::testing::StartsWith("door"), "3 of 3 steps as expected"));
    EXPECT_EQ(Ctl({"compare", plan, "--port", port}), 0) << out;
}

// The handover page as a browser shows it: headless Chromium finds every device's row in the
// page it loads, and its picture of the page is no blank one.
TEST_F(CtlSession, TheHandoverPageOpensInABrowser) {
    const char* const chromium = "/usr/bin/chromium";
    if (!std::filesystem::exists(chromium)) {
        GTEST_SKIP() << "no Chromium here (script/deps installs it)";
    }
    const std::string port = StartSim({"--modules", "1-3", "--switches", "5", "--silent", "2"});
    const fs::path page = folder.path() / "handover.html";
    EXPECT_EQ(Ctl({"apply", Plan(kSite), "--port", port, "--report", page.string()}), 1);
    const std::vector<std::string> browser{
        "--headless",     "--no-sandbox",
        "--disable-gpu",  "--hide-scrollbars",
        "--no-first-run", "--user-data-dir=" + (folder.path() / "chromium").string()};
    const std::string url = "file://" + page.string();
    std::vector<std::string> dump = browser;
    dump.insert(dump.end(), {"--dump-dom", url});
    test_support::Process dom(chromium, dump, folder.path());
    ASSERT_EQ(dom.Wait(), 0) << dom.Stderr();
    for (const char* device : {"kitchen (module 1)", "cellar (module 2)", "attic (module 3)",
                               "door (switch 5)", "every module"}) {
        EXPECT_THAT(dom.Stdout(), HasSubstr(std::string("<td>") + device + "</td>")) << device;
    }
    const fs::path shot = folder.path() / "handover.png";
    std::vector<std::string> picture = browser;
    picture.insert(picture.end(), {"--screenshot=" + shot.string(), "--window-size=900,1300", url});
    test_support::Process screenshot(chromium, picture, folder.path());
    ASSERT_EQ(screenshot.Wait(), 0) << screenshot.Stderr();
    test_support::Process spread(
        "/usr/bin/identify", {"-format", "%[fx:standard_deviation]", shot.string()}, folder.path());
    ASSERT_EQ(spread.Wait(), 0) << spread.Stderr();
    EXPECT_GT(std::stod(spread.Stdout()), 0.05) << "a blank page";
}

// Whether process `pid` has `device` open: the monitor listens once it has.
bool Holds(pid_t pid, const std::string& device) {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (fs::read_symlink(fd.path(), error) == device) {
            return true;
        }
    }
    return false;
}

// relay-bus-monitor on the simulator's tap, the bus driven by relay-ctl: read at another rate
// than the bus runs at, the tap brings what a UART at that rate would make of the line, and the
// monitor says the line may run at another rate, never counting damaged frames at addresses no
// device has; with --baud auto it finds the bus's rate and decodes every frame.
TEST_F(CtlSession, TheMonitorReadingAtAnotherRateSaysSoAndAutoFindsTheRate) {
    const std::string port = StartSim({"--modules", "1", "--tap", "--quiet"});
    const auto tap_line = sim->ReadLine();
    const auto tap = tap_line ? test_support::ParseSimPortLine(*tap_line, true) : std::nullopt;
    ASSERT_TRUE(tap) << tap_line.value_or("");
    const auto listen = [&](const std::string& baud, const std::string& bus_baud) {
        test_support::Process monitor(RELAY_BUS_MONITOR_PATH,
                                      {"COM" + std::to_string(tap->com), "--baud", baud, "--json"},
                                      folder.path());
        for (int i = 0; i < 500 && !Holds(monitor.Pid(), tap->device); ++i) {
            usleep(10'000);
        }
        EXPECT_TRUE(Holds(monitor.Pid(), tap->device)) << "the monitor never opened the tap";
        // 17 frames each way, over about 5 s: the search spends up to 2 s at 9600 first.
        EXPECT_EQ(
            Ctl({"--port", port, "--baud", bus_baud, "walk", "--address", "1", "--dwell", "300"}),
            0)
            << err;
        monitor.Signal(SIGINT);
        EXPECT_EQ(monitor.Wait(), 0) << monitor.Stderr();
        return std::make_pair(Lines(monitor.Stdout()).back(), monitor.Stderr());
    };

    const auto [wrong, wrong_says] = listen("19200", "9600");
    EXPECT_THAT(wrong, HasSubstr("\"other_rate_likely\":true")) << wrong;
    static const std::regex address(R"re("address":([0-9]+))re");
    for (std::sregex_iterator it(wrong.begin(), wrong.end(), address), end; it != end; ++it) {
        EXPECT_LE(std::stoi((*it)[1]), 247) << wrong;
    }

    const auto [found, found_says] = listen("auto", "19200");
    EXPECT_THAT(found_says, HasSubstr("frames with good CRCs at 19200 baud"));
    EXPECT_THAT(found, HasSubstr("{\"address\":1,\"requests\":"));
    EXPECT_THAT(found, HasSubstr("\"crc_errors\":0}],\"incomplete\":0,\"unframed_bytes\":0,"
                                 "\"other_rate_likely\":false}"));
}

// On a terminal a long run keeps a live line on standard error, erased at the end; on a pipe
// there is none.
TEST_F(CtlSession, AScanShowsItsProgressOnATerminalOnly) {
    const std::string port = StartSim({"--modules", "2"});
    const std::vector<std::string> args{"--port", port, "--timeout", "20", "scan", "--to", "4"};
    test_support::Process on_terminal(RELAY_CTL_PATH, args, folder.path(), 100);
    EXPECT_EQ(on_terminal.Wait(), 0);
    EXPECT_THAT(on_terminal.Stderr(), HasSubstr("\r8 of 8 probes, 1 found, 0:0"));
    EXPECT_THAT(on_terminal.Stderr(), ::testing::EndsWith("\r"));
    EXPECT_EQ(Ctl(args), 0);
    EXPECT_EQ(err, "");
}

// The report onto the line's own device would go out on the RS-485 pair: refused, and the
// simulator hears nothing.
TEST_F(CtlSession, AReportOntoThePortsOwnDeviceIsRefused) {
    const std::string port = StartSim({"--modules", "1"});
    EXPECT_EQ(
        Ctl({"--port", port, "power-on", "--address", "1", "--on", "1", "--report", sim_device}),
        2);
    EXPECT_THAT(err, HasSubstr("--report " + sim_device + " is the serial port " + port));
    sim->Signal(SIGTERM);
    EXPECT_EQ(sim->Wait(), 0);
    EXPECT_EQ(Lines(sim->Stdout()).size(), 1u) << sim->Stdout();
}

TEST_F(CtlSession, APlanWithErrorsSendsNothing) {
    const std::string port = StartSim({"--modules", "1"});
    const std::string plan = Plan("[line]\nport = \"COM1\"\nbaud = 9600\n[[module]]\naddress = 1\n"
                                  "power_on = \"1,3\"\n[[module]]\naddress = 1\n");
    EXPECT_EQ(Ctl({"apply", plan, "--port", port}), 2);
    EXPECT_THAT(err, HasSubstr(plan + ":8:11: two modules at address 1 (the other at line 5)"));
    EXPECT_EQ(out, "");
    sim->Signal(SIGTERM);
    EXPECT_EQ(sim->Wait(), 0);
    // The simulator heard nothing: its output is its first line and its last.
    EXPECT_EQ(Lines(sim->Stdout()).size(), 1u) << sim->Stdout();
}

// TIOCM_LOOP of <asm-generic/termios.h>, which clashes with <termios.h>.
constexpr int kLoopbackMode = 0x8000;

// A real UART in loopback returns every frame sent: without --line-echo the device's command
// looks answered by its own copy; with it, that copy is set aside and nothing answers.
TEST_F(CtlSession, TheLinesOwnEchoIsNotTakenForAnAnswer) {
    portmap::Roots roots = portmap::DefaultRoots();
    roots.links = (folder.path() / "serialcomm").string(); // as relay-ctl reads it here
    std::string device;
    std::string port;
    for (const portmap::Entry& entry : portmap::ReadPortMap(roots)) {
        if (entry.device.starts_with("/dev/ttyS") && port.empty()) {
            device = entry.device;
            port = entry.data;
        }
    }
    if (port.empty()) {
        GTEST_SKIP() << "no UART on this machine";
    }
    // The test's own descriptor keeps the UART in loopback whatever relay-ctl does.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int loop = kLoopbackMode;
    if (fd < 0 || ioctl(fd, TIOCMBIS, &loop) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        GTEST_SKIP() << device << " cannot be put in loopback: " << std::strerror(errno);
    }
    const int echoed = Ctl({"--port", port, "--retries", "0", "enter-settings", "--address", "1"});
    const std::string without = out;
    const int set_aside =
        Ctl({"--port", port, "--retries", "0", "--line-echo", "enter-settings", "--address", "1"});
    ioctl(fd, TIOCMBIC, &loop);
    close(fd);
    if (err.find("busy") != std::string::npos) {
        GTEST_SKIP() << port << " is in use";
    }
    EXPECT_EQ(echoed, 0) << without << err;
    EXPECT_THAT(without, HasSubstr("switch 1  enter-settings: answered"));
    EXPECT_EQ(set_aside, 1) << out << err;
    EXPECT_THAT(out, HasSubstr("switch 1  enter-settings: no answer"));
}

} // namespace
