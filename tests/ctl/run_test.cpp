// relay-ctl from its command line to its exit status, over a line in memory: what a bad command
// line or plan says (and that nothing is sent then), the report and its file, Ctrl-C and a port
// that fails in the middle of a run.

#include "frame/hex_text.h"
#include "platform/pcomm/sio.h"
#include "tests/ctl/ctl_run.h"
#include "tool/display_width.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::CtlRun;
using test_support::Devices;
using test_support::Joined;
using test_support::ReadFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(CtlRun, ABadValueNamesItsOptionAndNothingIsSent) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--port", "COM7", "control", "--address", "1", "--on", "1,17"},
         "--on 1,17: channel 17 is outside 1 to 16"},
        {{"--port", "COM7", "write-settings", "--address", "1", "--key", "9=1:1"},
         "--key 9=1:1: expected KEY=MODULE:CHANNEL with KEY from 1 to 8"},
        {{"--port", "COM7", "write-settings", "--address", "5", "--key", "1x=2:3"},
         "--key 1x=2:3: expected KEY=MODULE:CHANNEL with KEY from 1 to 8"},
        {{"--port", "COM7", "write-settings", "--address", "1", "--key", "1=2:x"},
         "--key 1=2:x: \"x\" is no channel (or \"disabled\")"},
        {{"--port", "COM7", "set-baud", "--address", "1", "--to", "4800"},
         "--to 4800: baud rate 4800 is none of 9600, 19200, 38400, 57600, 115200"},
        {{"--port", "COM7", "set-input", "--address", "1", "--mode", "toggle"},
         "--mode toggle: input mode \"toggle\" is none of"},
        {{"--port", "LPT1", "read-settings", "--address", "1"}, "--port LPT1: expected COM<N>"},
        {{"read-settings", "--address", "1"}, "read-settings needs --port COM<N> (or --dry-run)"},
        {{"--port", "COM7", "read-settings", "--address", "248"}, "--address"},
        {{"--port", "COM7", "set-module-id", "--address", "2"}, "add --one-device-on-line"},
        {{"--port", "COM7", "set-id", "--address", "2"}, "add --one-device-on-line"},
        {{"--port", "COM7", "send", "01 FE E"}, "expected bytes as pairs of hex digits"},
        {{"--port", "COM7", "scan", "--bauds", "9600,12345"}, "\"12345\" is no rate the line"},
        {{"--port", "COM7", "scan", "--from", "9", "--to", "3"}, "--from 9 lies after --to 3"},
        {{"--port", "COM7", "blink"}, "no subcommand blink; relay-ctl --help lists them"},
    };
    for (const auto& c : cases) {
        output.errors.clear();
        EXPECT_EQ(Run(c.args), ctl::kBadRequest) << c.says;
        EXPECT_THAT(output.errors, ElementsAre(HasSubstr(c.says)));
    }
    EXPECT_TRUE(line.writes.empty());
}

TEST_F(CtlRun, EverySubcommandHasItsHelp) {
    for (const char* sub : {"control",        "set-scene",
                            "delete-scene",   "clear-scene",
                            "set-module-id",  "power-on",
                            "trigger-scene",  "set-baud",
                            "set-input",      "enter-settings",
                            "read-settings",  "clear-settings",
                            "set-id",         "switch-set-baud",
                            "write-settings", "exit-setup",
                            "send",           "scan",
                            "walk",           "check",
                            "apply",          "compare",
                            "capture"}) {
        output.lines.clear();
        EXPECT_EQ(Run({sub, "--help"}), 0) << sub;
        ASSERT_EQ(output.lines.size(), 1u);
        EXPECT_THAT(output.lines[0], HasSubstr(std::string("Usage: relay-ctl ") + sub));
    }
}

TEST_F(CtlRun, StatusSaysWhetherEveryStepWasAnsweredAsExpected) {
    EXPECT_EQ(Run({"--port", "COM7", "power-on", "--address", "1", "--on", "1,3"}),
              ctl::kAllAsExpected);
    EXPECT_THAT(output.lines.front(), HasSubstr("module 1  power-on: answered in 20.0 ms: "));
    silent = {1};
    EXPECT_EQ(Run({"--port", "COM7", "--retries", "1", "power-on", "--address", "1", "--on", "1"}),
              ctl::kNotAsExpected);
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("power-on: no answer (2 attempts)")));
    EXPECT_EQ(Run({"--port", "COM7", "trigger-scene", "--scene", "4"}), ctl::kAllAsExpected);
    EXPECT_EQ(Run({"--port", "COM7", "set-baud", "--address", "1", "--to", "19200"}),
              ctl::kNotAsExpected); // unconfirmed: module 1 is still silent
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("set-baud: unconfirmed")));
}

const std::string kPlan = R"([line]
port = "COM7"
baud = 9600

[[module]]
label = "Küche 厨房"
address = 1
power_on = "1,3"
[[module.scene]]
number = 1
on = "1,3"
enabled = "all"

[[switch]]
label = "door"
address = 2
keys = { 1 = "1:3" }
)";

// The table's round trips: minimum, median (the middle one of an odd count, the mean of the
// two middle ones of an even count) and maximum.
TEST_F(CtlRun, TheTableGivesTheMedianRoundTrip) {
    const struct {
        std::vector<int> delays_ms;
        const char* figures;
    } cases[] = {
        {{10, 20, 90}, "10.0    20.0    90.0"},
        {{10, 20, 90, 30}, "10.0    25.0    90.0"},
    };
    for (const auto& c : cases) {
        output.lines.clear();
        line.writes.clear();
        line.respond = [&](std::size_t write, const frame::Frame& sent) {
            auto arrivals = Devices(sent);
            arrivals[0].after =
                std::chrono::milliseconds(write < c.delays_ms.size() ? c.delays_ms[write] : 1000);
            return arrivals;
        };
        std::vector<std::string> args{"--port", "COM7", "walk", "--address", "1", "--dwell", "0"};
        // A walk of 17 steps, stopped while the step after the delays waits.
        stop_after_writes = static_cast<int>(c.delays_ms.size()) + 1;
        stop_requests = 2; // nothing sent once stopped
        Run(args);
        const auto row =
            std::find_if(output.lines.begin(), output.lines.end(),
                         [](const std::string& l) { return l.starts_with("module 1"); });
        ASSERT_NE(row, output.lines.end());
        EXPECT_THAT(*row, ::testing::EndsWith(c.figures)) << c.figures;
    }
}

// A broadcast reaches only the modules listening at its rate: a plan's scene is triggered once
// at each rate its modules listen at once commissioned (a new rate, else their own).
TEST_F(CtlRun, ATriggerSceneGoesOutAtEveryRateAModuleListensAt) {
    std::vector<unsigned> trigger_rates;
    line.respond = [this, &trigger_rates](std::size_t, const frame::Frame& sent) {
        if (sent[0] == 0) {
            trigger_rates.push_back(sio::kBaudRates[line.baud_codes.back()]);
        }
        return Devices(sent);
    };
    const std::string plan = Plan(R"([line]
port = "COM7"
baud = 9600
trigger_scene = 3
[[module]]
address = 1
new_baud = 19200
[[module]]
address = 2
baud = 38400
[[module]]
address = 3
[[module]]
address = 4
baud = 19200
)");
    EXPECT_EQ(Run({"apply", plan}), ctl::kAllAsExpected);
    EXPECT_THAT(trigger_rates, ElementsAre(19200u, 38400u, 9600u));
    EXPECT_THAT(output.lines,
                ::testing::Contains(HasSubstr("every module  trigger-scene at 19200 baud: sent")));
    // A broadcast is sent, not answered; the three count for every module, one row.
    EXPECT_EQ(Run({"apply", plan, "--json"}), ctl::kAllAsExpected);
    EXPECT_THAT(output.lines.back(), HasSubstr("{\"device\":\"every module\",\"steps\":3,"
                                               "\"answered\":0,\"sent\":3,"));
    EXPECT_THAT(output.lines.back(),
                HasSubstr("\"summary\":{\"steps\":4,\"answered\":1,\"sent\":3,"));
}

// Every frame heard in every attempt is in the report: the damaged answer that caused a retry,
// a stale frame of the device before its answer.
TEST_F(CtlRun, TheReportKeepsEveryFrameOfEveryAttempt) {
    line.respond = [](std::size_t write, const frame::Frame& sent) {
        std::vector<fakes::Arrival> arrivals = Devices(sent);
        if (write == 0) {
            arrivals[0].bytes.back() ^= 0xFF; // the CRC broken on the way
        } else {
            frame::Frame stale{0x01, 0x10, 0x01, 0x90, 0x00, 0x04, 0, 0};
            frame::SealFrame(stale);
            arrivals.insert(arrivals.begin(), {5ms, stale});
        }
        return arrivals;
    };
    EXPECT_EQ(Run({"--port", "COM7", "power-on", "--address", "1", "--on", "1,3"}),
              ctl::kAllAsExpected);
    EXPECT_THAT(output.lines,
                ElementsAre(HasSubstr("power-on: answered in 20.0 ms (2 attempts): power on"),
                            HasSubstr("also heard (attempt 1): power on status: on 1 3 (bad CRC)"),
                            HasSubstr("also heard (attempt 2): write registers response: 0x0190"),
                            ::testing::StartsWith("device"), ::testing::StartsWith("module 1"),
                            "1 of 1 steps as expected"));
    line.writes.clear();
    EXPECT_EQ(Run({"--port", "COM7", "--json", "power-on", "--address", "1", "--on", "1,3"}),
              ctl::kAllAsExpected);
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr(
                                  "\"heard\":[{\"attempt\":1,\"bytes\":\"01 FD DF 02 00 05")));
}

// What a frame asks follows from its bytes, also for send: a set baud whose answer is lost is
// never sent again, since the device may already listen at the new rate.
TEST_F(CtlRun, SendNeverRepeatsASetBaud) {
    silent = {1};
    EXPECT_EQ(Run({"--port", "COM7", "send", "01 FD DF 03 01 00 C9"}), ctl::kNotAsExpected);
    EXPECT_EQ(line.writes.size(), 1u);
    EXPECT_THAT(output.lines.front(), HasSubstr("address 1  send: unconfirmed"));
    EXPECT_EQ(Run({"--port", "COM7", "send", "01 FD DF 02 00 05 00 C9"}), ctl::kNotAsExpected);
    EXPECT_EQ(line.writes.size(), 4u); // any other frame: asked for again
}

TEST_F(CtlRun, APlanIsAppliedInItsOrderAndReported) {
    const std::string report = (folder.path() / "report.txt").string();
    ASSERT_EQ(Run({"apply", Plan(kPlan), "--report", report}), ctl::kAllAsExpected);
    std::vector<std::string> sent;
    for (const auto& frame : line.writes) {
        sent.push_back(frame::ToSpacedHex(frame));
    }
    EXPECT_THAT(sent, ElementsAre(HasSubstr("01 FD DF 02 00 05"), HasSubstr("01 10 01 90"),
                                  HasSubstr("02 FE EF 06 01"), HasSubstr("02 FE EF 02 01 03"),
                                  HasSubstr("02 FE EF 06 00")));
    EXPECT_THAT(output.lines.back(), "5 of 5 steps as expected");
    // The table: a row per device, each figure right-aligned under its heading.
    const auto heading = std::find_if(output.lines.begin(), output.lines.end(),
                                      [](const std::string& l) { return l.starts_with("device"); });
    ASSERT_NE(heading, output.lines.end());
    EXPECT_THAT(std::vector<std::string>(heading + 1, output.lines.end() - 1),
                ElementsAre(::testing::StartsWith("Küche 厨房"), ::testing::StartsWith("door")));
    for (auto row = heading + 1; row != output.lines.end() - 1; ++row) {
        EXPECT_EQ(tool::DisplayWidth(*row), tool::DisplayWidth(*heading)) << *heading << "\n"
                                                                          << *row;
    }
    std::ifstream file(report);
    std::vector<std::string> written;
    for (std::string text; std::getline(file, text);) {
        written.push_back(text);
    }
    EXPECT_EQ(written, output.lines);
    // Its own plan is never written over.
    EXPECT_EQ(Run({"apply", Plan(kPlan), "--report", Plan(kPlan)}), ctl::kBadRequest);
    EXPECT_THAT(output.errors.back(), HasSubstr("is the plan; it would be written over"));
}

TEST_F(CtlRun, APlanWithErrorsSendsNothing) {
    const std::string plan = Plan("[line]\nport = \"COM7\"\nbaud = 9600\n[[module]]\naddress = "
                                  "1\n[[switch]]\naddress = 2\nkeys = { 0 = \"1:1\" }\n");
    EXPECT_EQ(Run({"apply", plan}), ctl::kBadRequest);
    EXPECT_THAT(output.errors,
                ElementsAre("relay-ctl: " + plan + ":8:10: key '0' is outside 1 to 8",
                            "relay-ctl: nothing was sent"));
    EXPECT_TRUE(line.writes.empty());
}

// Ctrl-C: the frame on the line is finished, its wait ends as soon as the line is quiet (a
// slow device's answer is not waited for), nothing more is sent, and the report still comes,
// the step and the summary saying the run was stopped.
TEST_F(CtlRun, CtrlCInTheMiddleOfAnApplyStillReports) {
    line.respond = [](std::size_t, const frame::Frame& sent) {
        auto arrivals = Devices(sent);
        arrivals[0].after = 150ms;
        return arrivals;
    };
    stop_after_writes = 2;
    EXPECT_EQ(Run({"apply", Plan(kPlan), "--json"}), ctl::kNotAsExpected);
    EXPECT_EQ(line.writes.size(), 2u);
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("\"outcome\":\"stopped\"")));
    EXPECT_THAT(output.lines.back(),
                HasSubstr("{\"summary\":{\"steps\":2,\"answered\":1,\"sent\":0,"
                          "\"stopped\":true,\"status\":1}"));
}

// A walk stopped with one Ctrl-C switches its module's channels off before it ends: a relay
// left on is a hazard on site. A second Ctrl-C skips that.
TEST_F(CtlRun, AStoppedWalkSwitchesItsChannelsOff) {
    const std::string all_off = "01 10 00 1F 00 03 06 FF FF 00 00 00 C9";
    stop_after_writes = 3;
    EXPECT_EQ(Run({"--port", "COM7", "--json", "walk", "--address", "1", "--dwell", "5000"}),
              ctl::kNotAsExpected);
    ASSERT_EQ(line.writes.size(), 4u);
    EXPECT_THAT(frame::ToSpacedHex(line.writes.back()), ::testing::StartsWith(all_off));
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr(
                                  "\"command\":\"walk: all off\",\"sent\":\"" + all_off)));
    EXPECT_THAT(output.lines.back(), HasSubstr("\"stopped\":true"));

    line.writes.clear();
    stop_requests = 2;
    EXPECT_EQ(Run({"--port", "COM7", "walk", "--address", "1", "--dwell", "5000"}),
              ctl::kNotAsExpected);
    EXPECT_EQ(line.writes.size(), 3u);
}

// The adapter pulled out: what was done is reported, also in the report file, and the run fails
// with the port's code.
TEST_F(CtlRun, APortThatFailsEndsTheRunWithItsCode) {
    line.fail_from_write = 3;
    const std::string report = (folder.path() / "report.txt").string();
    EXPECT_EQ(Run({"apply", Plan(kPlan), "--report", report}), ctl::kPortFailed);
    EXPECT_THAT(output.errors, ElementsAre("relay-ctl: COM7 failed (code -6, the device or the "
                                           "system failed)"));
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("enter-settings: answered")));
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("write-settings: failed")));
    EXPECT_EQ(ReadFile(report), Joined(output.lines));
}

// A report file is written beside its final name and moved into place when the run ends: a run
// whose port cannot be opened did nothing, and an earlier report stays as it was.
TEST_F(CtlRun, AReportFileReplacesAnEarlierOneOnlyOnceTheRunHasEnded) {
    const std::string report = (folder.path() / "report.txt").string();
    std::ofstream(report) << "yesterday's report\n";
    line.open_result = SIO_ERR_BUSY;
    EXPECT_EQ(Run({"apply", Plan(kPlan), "--report", report}), ctl::kPortFailed);
    EXPECT_EQ(ReadFile(report), "yesterday's report\n");

    line.open_result = SIO_OK;
    std::vector<std::string> during;
    line.respond = [&](std::size_t, const frame::Frame& sent) {
        during.push_back(ReadFile(report));
        return Devices(sent);
    };
    EXPECT_EQ(Run({"apply", Plan(kPlan), "--report", report}), ctl::kAllAsExpected);
    EXPECT_THAT(during, ::testing::Each("yesterday's report\n"));
    EXPECT_EQ(ReadFile(report), Joined(output.lines));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2); // the plan and the report: nothing left beside them
}

// A report onto a port the port map lists would go out on the RS-485 line: refused before
// anything is opened or sent.
TEST_F(CtlRun, AReportOntoASerialPortIsRefused) {
    const auto device = folder.path() / "ttyUSB0";
    std::ofstream(device) << "";
    port_map.values = {{"\\Device\\Serial0", std::string("COM7") + '\0', device.string()}};
    EXPECT_EQ(Run({"apply", Plan(kPlan), "--report", device.string()}), ctl::kBadRequest);
    EXPECT_THAT(output.errors, ElementsAre("relay-ctl: --report " + device.string() +
                                           " is the serial port COM7; it would go out on the "
                                           "line"));
    EXPECT_TRUE(line.writes.empty());
    EXPECT_EQ(ReadFile(device.string()), "");
}

// A report that cannot be written whole fails the run, with --dry-run as without it.
TEST_F(CtlRun, AReportThatCannotBeWrittenFailsTheRun) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    for (const bool dry_run : {true, false}) {
        output.errors.clear();
        std::vector<std::string> args{"apply", Plan(kPlan), "--report", "/dev/full"};
        if (dry_run) {
            args.emplace_back("--dry-run");
        }
        EXPECT_EQ(Run(args), ctl::kNotAsExpected) << dry_run;
        EXPECT_THAT(output.errors,
                    ElementsAre("relay-ctl: cannot write /dev/full; the report is incomplete"));
    }
}

TEST_F(CtlRun, AScanFindsWhoAnswersAndSaysSo) {
    silent = {1, 2, 4};
    EXPECT_EQ(Run({"--port", "COM7", "scan", "--to", "4", "--modules"}), ctl::kAllAsExpected);
    EXPECT_THAT(output.lines,
                ElementsAre(HasSubstr("module 3  read registers: answered"), "4 probes, 1 answered",
                            ::testing::StartsWith("device"), ::testing::StartsWith("module 3"),
                            "1 of 1 steps as expected"));
    silent = {1, 2, 3, 4};
    EXPECT_EQ(Run({"--port", "COM7", "scan", "--to", "4"}), ctl::kNotAsExpected);
}

} // namespace
