// relay-bus-monitor from its command line to its exit status, over an in-memory serial library,
// clock and output: it listens without writing, refuses a rate the line cannot run at, records
// what it hears and reads its records back.

#include "monitor/options.h"
#include "monitor/run.h"
#include "tests/fakes/fake_pcomm.h"
#include "tests/fakes/fake_port_map.h"
#include "tests/fakes/fake_tool.h"
#include "tests/fakes/hex_bytes.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fakes::Hex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The port number that the COM7 argument must open.
constexpr int kCom = 7;
// Its description, "control: on 1 3, enabled 1-16", is what the expected lines below show for it.
const std::string kControl = "01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69";
const std::string kWritten = "01 10 00 1F 00 03 B1 CE";

// Standard input as a list of pieces, each one what a read finds.
class ScriptedInput final : public monitor::ByteInput {
  public:
    // Standard input for Run: each Read hands over the next scripted piece whole, and ignores the
    // timeout.
    explicit ScriptedInput(std::deque<std::string> pieces) : pieces_(std::move(pieces)) {}
    // An empty queue gives nullopt, which stands for the end of the input.
    std::optional<std::vector<std::uint8_t>> Read(std::chrono::milliseconds) override {
        if (pieces_.empty()) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes(pieces_.front().begin(), pieces_.front().end());
        pieces_.pop_front();
        return bytes;
    }

  private:
    std::deque<std::string> pieces_;
};

// The fakes live in the fixture and persist across Run calls within one test, which is why tests
// clear calls, lines and errors between runs.
class MonitorRun : public ::testing::Test {
  protected:
    // Runs the command line; the port gets `arrivals` (poll number -> bytes) and the user stops
    // the monitor after poll `polls` (0: never).
    int Run(const std::vector<std::string_view>& args,
            const std::map<int, std::string>& arrivals = {}, int polls = 0) {
        // Callers pass arguments that parse; a failure is reported here with the parser's error.
        const auto parsed = monitor::ParseOptions(args);
        EXPECT_TRUE(parsed.options) << parsed.error;
        int poll = 0;
        // The poll callback runs once per poll: it queues the arrival for the current poll number,
        // counted from 0, then counts the poll and asks to stop once the count passes polls. With
        // polls = 10 the stop comes on the eleventh call. The last lambda gives each run a
        // ScriptedInput built from a copy of standard_input.
        monitor::System system{output,
                               clock,
                               pcomm,
                               port_map,
                               [&] {
                                   if (const auto it = arrivals.find(poll); it != arrivals.end()) {
                                       pcomm.incoming.push_back(Hex(it->second));
                                   }
                                   ++poll;
                                   return polls > 0 && poll > polls;
                               },
                               [&] { return std::make_unique<ScriptedInput>(standard_input); }};
        return monitor::Run(*parsed.options, system);
    }

    // A path inside this test's temporary folder.
    std::string File(const std::string& name) const { return (folder_.path() / name).string(); }

    fakes::CapturedOutput output;
    fakes::FakeClock clock;
    fakes::FakePcomm pcomm;
    // Three names are mapped, but --list-ports shows only COM3 and COM4, the second in upper case.
    fakes::FakePortMap port_map = fakes::FakePortMap::WithPorts({"COM3", "com4", "LPT1"});
    std::deque<std::string> standard_input;

  private:
    test_support::TempFolder folder_{"monitor_run"};
};

TEST_F(MonitorRun, ListensWithoutEverWritingRecordsWhatItHearsAndReadsTheRecordBack) {
    const std::string record = File("session.txt");
    // The control frame in two reads 10 ms apart, its answer 20 ms later; then the user stops.
    const std::map<int, std::string> arrivals{
        {0, "01 10 00 1F 00"}, {1, "03 06 FF FF 00 05 00 C9 07 69"}, {3, kWritten}};
    // The record times show the fake clock 10 ms further on at each poll: poll 0 at .000, poll 1
    // at .010 and poll 3 at .030.
    ASSERT_EQ(Run({"COM7", "--record", record}, arrivals, 10), 0);

    const auto opened = pcomm.calls.front();
    EXPECT_EQ(opened.function, "sio_open");
    EXPECT_EQ(opened.port, kCom);
    const auto set = pcomm.CallsTo("sio_ioctl");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].first, 12); // 9600
    EXPECT_EQ(set[0].second, 3); // 8N1
    // The monitor only listens, so no write call may reach the port.
    EXPECT_TRUE(pcomm.Writes().empty());
    EXPECT_EQ(pcomm.Functions().back(), "sio_close");

    const std::vector<std::string> frames{
        "12:00:00.000          -  @1   request    control: on 1 3, enabled 1-16 | " + kControl +
            " | CRC good",
        "12:00:00.030     +30 ms  @1   answer     write registers response: 0x001F-0x0021 (3) | " +
            kWritten + " | CRC good"};
    // The first two lines are the heard frames; the summary follows them.
    const std::vector<std::string> heard(output.lines.begin(), output.lines.begin() + 2);
    EXPECT_EQ(heard, frames);
    EXPECT_EQ(output.lines.back(), "  frames cut short: 0, bytes in no frame: 0");
    EXPECT_TRUE(output.errors.empty());

    std::ifstream written(record);
    std::vector<std::string> lines;
    for (std::string line; std::getline(written, line);) {
        lines.push_back(line);
    }
    EXPECT_THAT(lines, ElementsAre("# relay-bus-monitor record, baud 9600",
                                   "2026-12-11T12:00:00.000+01:00 01 10 00 1F 00",
                                   "2026-12-11T12:00:00.010+01:00 03 06 FF FF 00 05 00 C9 07 69",
                                   "2026-12-11T12:00:00.030+01:00 " + kWritten));

    // Read back, the record gives the same lines, times included.
    const auto live = output.lines;
    output.lines.clear();
    // Given the record as its input, the run must print exactly the lines it printed live, times
    // included, because the times come from the record.
    ASSERT_EQ(Run({record}), 0);
    EXPECT_EQ(output.lines, live);
}

TEST_F(MonitorRun, ARateTheLineCannotRunAtEndsItBeforeAnyRead) {
    // A negative result from the rate call must end the run with status 1 before any read, and the
    // port must still be closed.
    pcomm.ioctl_result = -7;
    EXPECT_EQ(Run({"COM7", "--baud", "230400"}), 1);
    EXPECT_THAT(output.errors,
                ElementsAre("relay-bus-monitor: COM7 cannot run at 230400 baud (sio_ioctl gave "
                            "code -7, the device cannot run at that rate)"));
    EXPECT_THAT(pcomm.Functions(), ElementsAre("sio_open", "sio_ioctl", "sio_close"));
    // The serial library's rate code passed for 230400 baud.
    EXPECT_EQ(pcomm.CallsTo("sio_ioctl")[0].first, 17);

    // Another serial library has codes of its own: any result but 0 is that failure.
    pcomm.calls.clear();
    output.errors.clear();
    // A positive result counts as failure too, and its message then gives only the code.
    pcomm.ioctl_result = 1;
    EXPECT_EQ(Run({"COM7"}), 1);
    EXPECT_THAT(output.errors, ElementsAre(HasSubstr("COM7 cannot run at 9600 baud (sio_ioctl "
                                                     "gave code 1)")));
    EXPECT_THAT(pcomm.Functions(), ElementsAre("sio_open", "sio_ioctl", "sio_close"));
}

TEST_F(MonitorRun, APortThatCannotBeOpenedOrFailsIsReported) {
    // When the open fails, only sio_open is called; there is no port to close.
    pcomm.open_result = -3;
    EXPECT_EQ(Run({"COM7"}), 1);
    EXPECT_THAT(output.errors,
                ElementsAre("relay-bus-monitor: cannot open COM7 (code -3, busy: another program "
                            "has the port open)"));
    EXPECT_THAT(pcomm.Functions(), ElementsAre("sio_open"));

    // The adapter goes away while the monitor listens: what it heard is shown and counted.
    pcomm.calls.clear();
    output.errors.clear();
    pcomm.open_result = 0;
    // One control frame waits in the port before the first poll.
    pcomm.incoming.push_back(Hex(kControl));
    int polls = 0;
    monitor::System system{output,
                           clock,
                           pcomm,
                           port_map,
                           [&] {
                               // From the third poll, the input-queue query fails, which ends the
                               // run with status 1.
                               if (++polls == 3) {
                                   pcomm.iqueue_result = -6;
                               }
                               return false;
                           },
                           nullptr};
    EXPECT_EQ(
        monitor::Run(*monitor::ParseOptions(std::vector<std::string_view>{"COM7"}).options, system),
        1);
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("control: on 1 3, enabled 1-16")));
    // The frame heard before the failure still reaches the closing counts.
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("        1         1        0")));
    EXPECT_THAT(output.errors,
                ElementsAre("relay-bus-monitor: COM7 failed (code -6, the device or the system "
                            "failed)"));
    EXPECT_EQ(pcomm.Functions().back(), "sio_close");
}

TEST_F(MonitorRun, ListsThePortsAsTheConsoleDoes) {
    EXPECT_EQ(Run({"--list-ports"}), 0);
    EXPECT_THAT(output.lines, ElementsAre("COM3 /dev/ttyS0", "COM4 /dev/ttyS1"));
    // With no port map to read, --list-ports fails with status 1 and an error.
    port_map.values.reset();
    EXPECT_EQ(Run({"--list-ports"}), 1);
    EXPECT_FALSE(output.errors.empty());
}

TEST_F(MonitorRun, StandardInputIsARecordOrRawBytesWhateverPiecesItComesIn) {
    standard_input = {"# relay-bus-monitor rec", "ord, baud 9600\n2026-12-11T12:00:00.000+01:00 ",
                      "01 10 00 1F 00 03 B1 CE\r\n", "# a note\n\n",
                      "2026-12-11T12:00:05.000+01:00 " + kWritten};
    // "-" reads standard input. In JSON the first frame has a null gap and the second 5000 ms,
    // taken from the record's times; both frames count as answers, since nothing waited.
    EXPECT_EQ(Run({"-", "--json"}), 0);
    EXPECT_THAT(
        output.lines,
        ElementsAre(HasSubstr("\"time\":\"2026-12-11T12:00:00.000+01:00\",\"gap_ms\":null"),
                    HasSubstr("\"time\":\"2026-12-11T12:00:05.000+01:00\",\"gap_ms\":5000"),
                    "{\"counts\":[{\"address\":1,\"requests\":0,\"answers\":2,\"unanswered\":0,"
                    "\"waiting\":0,\"crc_errors\":0}],\"incomplete\":0,\"unframed_bytes\":0,"
                    "\"other_rate_likely\":false}"));

    // Raw bytes get the times of their reads; a '#' that goes on differently is raw too.
    output.lines.clear();
    // A '#' not followed by the header makes the whole input raw bytes: 23 is that '#', and with
    // the 01 it forms no frame; the frame after it is still decoded.
    standard_input = {"#\x01", std::string("\x01\x10\x00\x1F\x00\x03\xB1\xCE", 8)};
    EXPECT_EQ(Run({"-"}), 0);
    EXPECT_THAT(output.lines,
                ElementsAre(HasSubstr("no frame   bytes that form no frame | 23 01 | -"),
                            HasSubstr("@1   answer     write registers response"),
                            "counts:", ::testing::_, ::testing::_, ::testing::_));
}

TEST_F(MonitorRun, ARecordWithABadLineStopsThereAndSaysWhere) {
    const std::string record = File("bad.txt");
    std::ofstream(record) << "# relay-bus-monitor record, baud 19200\n"
                          << "2026-12-11T12:00:00.000+01:00 " << kWritten << "\n"
                          << "2026-12-11T12:00:00.100+01:00 01 1\n";
    EXPECT_EQ(Run({record}), 1);
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("write registers response")));
    EXPECT_THAT(output.errors, ElementsAre("relay-bus-monitor: " + record +
                                           ":3: bytes must be two hex digits each, single "
                                           "spaces between"));

    output.errors.clear();
    std::ofstream(File("not-a-record.txt")) << "# relay-bus-monitor record of something\n";
    EXPECT_EQ(Run({File("not-a-record.txt")}), 1);
    EXPECT_THAT(output.errors, ElementsAre(HasSubstr("not-a-record.txt:1: not a record header")));

    output.errors.clear();
    EXPECT_EQ(Run({File("missing.txt")}), 1);
    EXPECT_THAT(output.errors, ElementsAre(HasSubstr("cannot open")));
    output.errors.clear();
    // The record file is opened only after the port is opened and set up, so a folder that does
    // not exist fails once the read timeouts are set, and the port is then closed.
    EXPECT_EQ(Run({"COM7", "--record", (fs::path(File("no-folder")) / "x.txt").string()}), 1);
    EXPECT_THAT(output.errors, ElementsAre(HasSubstr("cannot write")));
    EXPECT_THAT(pcomm.Functions(),
                ElementsAre("sio_open", "sio_ioctl", "sio_SetReadTimeouts", "sio_close"));
}

// The record is written only once the input is open, and never over the input itself, whatever
// name reaches it.
TEST_F(MonitorRun, TheRecordNeverWritesOverTheInput) {
    // A record that is both the input and, under several names, the --record target.
    const std::string record = File("session.txt");
    const std::string content = "# relay-bus-monitor record, baud 9600\n"
                                "2026-12-11T12:00:00.000+01:00 " +
                                kWritten + "\n";
    std::ofstream(record) << content;
    // The hard link gives the same file a second name.
    fs::create_hard_link(record, File("same.txt"));
    const auto unchanged = [&] {
        std::ifstream file(record);
        return std::string(std::istreambuf_iterator<char>(file), {}) == content;
    };
    // The three names are the path itself, the hard link and a path through x/..; x is created so
    // that last path resolves. Each is refused with status 2, and the file is left unchanged.
    for (const std::string& name : {record, File("same.txt"), File("x/../session.txt")}) {
        output.errors.clear();
        fs::create_directories(File("x"));
        EXPECT_EQ(Run({record, "--record", name}), 2) << name;
        EXPECT_THAT(output.errors, ElementsAre("relay-bus-monitor: --record " + name +
                                               " is the input; it would be written over as it "
                                               "is read"));
        EXPECT_TRUE(unchanged()) << name;
    }
    // An input that cannot be opened, or a port that cannot: the record is left as it is.
    output.errors.clear();
    // If the input file or the port cannot be opened, or the rate cannot be set, the existing
    // record is left as it was.
    EXPECT_EQ(Run({File("missing.txt"), "--record", record}), 1);
    pcomm.open_result = -3;
    EXPECT_EQ(Run({"COM7", "--record", record}), 1);
    pcomm.open_result = 0;
    pcomm.ioctl_result = -7;
    EXPECT_EQ(Run({"COM7", "--record", record}), 1);
    EXPECT_TRUE(unchanged());
}

// The computer's clock set back an hour while the monitor listens: frames still end and requests
// still expire on time, and the live counts go on; the lines show the clock as it reads.
TEST_F(MonitorRun, AWallClockSetBackChangesNothingButTheTimesShown) {
    // A control frame from address 1 waits before the first poll.
    pcomm.incoming.push_back(Hex(kControl));
    int poll = 0;
    std::vector<std::string> lines_at_poll_150;
    std::string status_at_poll_150;
    monitor::System system{output,
                           clock,
                           pcomm,
                           port_map,
                           [&] {
                               ++poll;
                               if (poll == 2) {
                                   // At poll 2 the wall clock is set back an hour; the steady
                                   // clock is left running.
                                   clock.wall_us -= std::int64_t{3'600'000'000};
                               }
                               if (poll == 20) {
                                   // At poll 20 a cut frame from address 2 arrives.
                                   pcomm.incoming.push_back(Hex("02 10 00 1F 00"));
                               }
                               // The lines and the live counts are saved at poll 150, before the
                               // closing summary adds lines of its own.
                               if (poll == 150) {
                                   lines_at_poll_150 = output.lines;
                                   status_at_poll_150 = output.statuses.back();
                               }
                               return poll > 150;
                           },
                           nullptr};
    const auto options = monitor::ParseOptions(std::vector<std::string_view>{"COM7"}).options;
    EXPECT_EQ(monitor::Run(*options, system), 0);
    // Shown times follow the wall clock, so the cut frame reads 11:00, while its +190 ms gap is
    // measured on the steady clock.
    EXPECT_THAT(lines_at_poll_150,
                ElementsAre(HasSubstr("12:00:00.000          -  @1   request"),
                            HasSubstr("11:00:00.190    +190 ms  @2   cut short")));
    // The request expired by the steady clock, so the live counts show it unanswered.
    EXPECT_THAT(status_at_poll_150, HasSubstr("@1 1 req 0 ans 1 unanswered"));
}

// Standard output full (a disk, a redirection to /dev/full): the monitor stops, says so and
// fails, rather than listen on with nothing shown.
TEST_F(MonitorRun, AFullStandardOutputEndsTheRunWithAFailure) {
    // Both the text and the JSON output are checked.
    for (const bool json : {false, true}) {
        // Resetting output clears the lines and errors left by the previous pass.
        output = {};
        pcomm.calls.clear();
        // With fail_lines set, every Line call reports failure.
        output.fail_lines = true;
        std::vector<std::string_view> args{"COM7"};
        if (json) {
            args.push_back("--json");
        }
        // The answer arriving at poll 3 gives the first line to write; its failure ends the run
        // with status 1, and the port is still closed.
        EXPECT_EQ(Run(args, {{3, kWritten}}), 1);
        EXPECT_THAT(output.errors, ElementsAre("relay-bus-monitor: cannot write to standard "
                                               "output; stopped"));
        EXPECT_EQ(pcomm.Functions().back(), "sio_close");
    }
    output = {};
    output.fail_lines = true;
    // --list-ports fails the same way when its lines cannot be written.
    EXPECT_EQ(Run({"--list-ports"}), 1);
}

TEST_F(MonitorRun, ARecordThatCannotBeWrittenIsSaidAndTheRunFails) {
    // Writes to /dev/full fail; systems without it skip this test.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full to fill";
    }
    // One raw answer frame as standard input.
    standard_input = {std::string("\x01\x10\x00\x1F\x00\x03\xB1\xCE", 8)};
    EXPECT_EQ(Run({"-", "--record", "/dev/full"}), 1);
    EXPECT_THAT(output.errors,
                ElementsAre("relay-bus-monitor: cannot write /dev/full; the record ends here"));
    // The decoded frame is still shown even though the record could not take it.
    EXPECT_THAT(output.lines, ::testing::Contains(HasSubstr("write registers response")));
}

TEST(MonitorOptions, ReadEveryFormAndRefuseWhatTheyCannotMean) {
    const auto parse = [](std::vector<std::string_view> args) {
        return monitor::ParseOptions(args);
    };
    // The port name is read regardless of case, and the baud may be given as --baud=value.
    const auto port = parse({"com12", "--baud=7200", "--json", "--record", "r.txt"});
    ASSERT_TRUE(port.options) << port.error;
    EXPECT_EQ(port.options->com, 12);
    EXPECT_EQ(port.options->baud, 7200u);
    EXPECT_TRUE(port.options->baud_given);
    EXPECT_TRUE(port.options->json);
    EXPECT_EQ(port.options->record, "r.txt");

    // "-" names standard input with no port; the baud defaults to 9600, and baud_given stays
    // false.
    const auto input = parse({"-"});
    ASSERT_TRUE(input.options);
    EXPECT_FALSE(input.options->com);
    EXPECT_EQ(input.options->input, "-");
    EXPECT_EQ(input.options->baud, 9600u);
    EXPECT_FALSE(input.options->baud_given);

    // A name that begins with COM but is not a port number is taken as a file.
    EXPECT_EQ(parse({"COMMENTS.txt"}).options->input, "COMMENTS.txt");
    EXPECT_TRUE(parse({"--list-ports"}).options->list_ports);
    // Options may come before the port, and 50 is an accepted rate.
    EXPECT_TRUE(parse({"--baud", "50", "COM1"}).options);
    EXPECT_TRUE(parse({"--baud", "auto", "COM1"}).options->baud_auto);

    // Refused forms: no arguments, port numbers out of range, two inputs, a missing or invalid
    // rate, an empty record name, a value given to --json, and an unknown option.
    for (const auto& bad : std::vector<std::vector<std::string_view>>{
             {},
             {"COM0"},
             {"COM65536"},
             {"COM1", "COM2"},
             {"COM1", "--baud"},
             {"COM1", "--baud", "12345"},
             {"COM1", "--baud", "0"},
             {"COM1", "--baud", "-9600"},
             {"COM1", "--baud", "9600x"},
             {"COM1", "--record", ""},
             {"COM1", "--json=yes"},
             {"COM1", "--verbose"},
             {"record.txt", "--baud", "auto"}, // a file's rate is given, not searched for
         }) {
        // Every refusal must give no options and a non-empty error.
        const auto parsed = parse(bad);
        EXPECT_FALSE(parsed.options) << ::testing::PrintToString(bad);
        EXPECT_FALSE(parsed.error.empty());
    }
}

} // namespace
