// relay-bus-sim as the console meets it: a separate process, a com<N> link, a pseudo-terminal.

#include "bus/message.h"
#include "frame/crc16.h"
#include "frame/frame.h"
#include "tests/fakes/hex_bytes.h"
#include "tests/support/process.h"
#include "tests/support/sim_port_line.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fakes::Hex;
using test_support::ParseSimPortLine;
using ::testing::HasSubstr;

// Against a hang only: nothing here should take more than a fraction of this.
constexpr auto kWatchdog = std::chrono::seconds(10);

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads from `fd` until `count` bytes arrived, end of file or the watchdog.
std::string ReadFd(int fd, std::size_t count = SIZE_MAX) {
    const auto deadline = Clock::now() + kWatchdog;
    std::string got;
    char chunk[512];
    while (got.size() < count) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, MsLeft(deadline)) <= 0) {
            break;
        }
        const ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - got.size()));
        if (n > 0) {
            got.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return got;
}

// The simulator run with XDG_RUNTIME_DIR pointing at a folder of the test's own.
class SimProcess : public test_support::Process {
  public:
    SimProcess(const std::vector<std::string>& args, const fs::path& runtime_dir)
        : Process(RELAY_BUS_SIM_PATH, args, runtime_dir) {}
};

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class SimProcessTest : public ::testing::Test {
  protected:
    fs::path Link(int com) const { return runtime / "serialcomm" / ("com" + std::to_string(com)); }

    // Opens the port the way the console would reach it: through the link.
    static int OpenPort(const fs::path& link) {
        return open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }

    // Reads the line the simulator starts with and opens the port it names; -1 if either fails.
    int OpenItsPort(SimProcess& sim) const {
        const auto first = sim.ReadLine();
        const auto started = first ? ParseSimPortLine(*first) : std::nullopt;
        if (!started) {
            ADD_FAILURE() << "no port named: " << first.value_or("") << sim.Stderr();
            return -1;
        }
        return OpenPort(Link(started->com));
    }

    test_support::TempFolder folder{"relay_bus_sim"};
    const fs::path& runtime = folder.path();
};

TEST_F(SimProcessTest, AnswersOverItsLinkAcrossReopeningAndRemovesTheLinkOnSigterm) {
    SimProcess sim({}, runtime);
    const auto first = sim.ReadLine();
    ASSERT_TRUE(first) << sim.Stderr();
    const auto started = ParseSimPortLine(*first);
    ASSERT_TRUE(started) << *first;
    EXPECT_GE(started->com, 90);
    const fs::path link = Link(started->com);
    EXPECT_EQ(fs::read_symlink(link), started->device);

    int port = OpenPort(link);
    ASSERT_GE(port, 0) << std::strerror(errno);
    const std::string control = Bytes(Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69"));
    ASSERT_EQ(write(port, control.data(), control.size()), static_cast<ssize_t>(control.size()));
    std::vector<std::uint8_t> response = Hex("01 10 00 1F 00 03");
    const std::uint16_t crc = frame::Crc16(response, response.size());
    response.push_back(frame::LowByte(crc));
    response.push_back(frame::HighByte(crc));
    EXPECT_EQ(ReadFd(port, response.size()), Bytes(response));
    EXPECT_EQ(sim.ReadLine(), "module 1: on 1 3, enabled 1-16");
    close(port);

    // The console closed the port and opens it again: the line is still served.
    port = OpenPort(link);
    ASSERT_GE(port, 0) << std::strerror(errno);
    const std::string read_settings = Bytes(Hex("01 FE EF 05 01 00 C9 5A 93"));
    ASSERT_EQ(write(port, read_settings.data(), read_settings.size()),
              static_cast<ssize_t>(read_settings.size()));
    EXPECT_EQ(ReadFd(port, 24), Bytes(frame::CommandFrame(1, frame::kSwitchHead, 0x05,
                                                          std::vector<std::uint8_t>(16, 0))));
    close(port);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(SimProcessTest, RefusesAPortInUseListsPortsAndRejectsBadArguments) {
    SimProcess sim({"--com", "42", "--quiet"}, runtime);
    const auto first = sim.ReadLine();
    ASSERT_TRUE(first) << sim.Stderr();
    const auto started = ParseSimPortLine(*first);
    ASSERT_TRUE(started) << *first;
    EXPECT_EQ(started->com, 42);

    SimProcess second({"--com", "42"}, runtime);
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_THAT(second.Stderr(), HasSubstr("COM42 is in use"));
    EXPECT_EQ(fs::read_symlink(Link(42)), started->device);

    SimProcess list({"--list-ports"}, runtime);
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_THAT(list.Stdout(), HasSubstr("COM42 " + started->device + "\n"));

    SimProcess bad({"--modules", "0"}, runtime);
    EXPECT_EQ(bad.Wait(), 2);
    EXPECT_THAT(bad.Stderr(), HasSubstr("usage: relay-bus-sim"));

    sim.Signal(SIGINT);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link(42))));
}

TEST_F(SimProcessTest, TapCarriesBothDirectionsAndAReaderThatNeverReadsNeverStallsTheBus) {
    SimProcess sim({"--tap", "--quiet"}, runtime);
    const auto first = sim.ReadLine();
    const auto second = sim.ReadLine();
    ASSERT_TRUE(first && second) << sim.Stderr();
    const auto started = ParseSimPortLine(*first);
    const auto tapped = ParseSimPortLine(*second, /*tap=*/true);
    ASSERT_TRUE(started && tapped) << *first << "\n" << *second;
    EXPECT_NE(tapped->com, started->com);
    EXPECT_EQ(fs::read_symlink(Link(tapped->com)), tapped->device);

    const std::string control = Bytes(Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69"));
    const std::string written = Bytes(Hex("01 10 00 1F 00 03 B1 CE"));
    const int port = OpenPort(Link(started->com));
    int tap = OpenPort(Link(tapped->com));
    ASSERT_GE(port, 0) << std::strerror(errno);
    ASSERT_GE(tap, 0) << std::strerror(errno);
    const auto exchange = [&] {
        return write(port, control.data(), control.size()) ==
                   static_cast<ssize_t>(control.size()) &&
               ReadFd(port, written.size()) == written;
    };

    // Both directions, in the order they were on the line.
    ASSERT_TRUE(exchange());
    EXPECT_EQ(ReadFd(tap, control.size() + written.size()), control + written);

    // A reader that holds the tap open and never reads: far more than a pseudo-terminal holds
    // goes by, and every answer still comes.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(exchange()) << "exchange " << i;
    }

    // It goes away with all of that unread; the next reader hears only what comes after it
    // (anything left over would come first).
    close(tap);
    ASSERT_TRUE(exchange());
    tap = OpenPort(Link(tapped->com));
    ASSERT_GE(tap, 0) << std::strerror(errno);
    const std::string set_baud = Bytes(Hex("01 FD DF 03 00 00 C9 4B EC"));
    ASSERT_EQ(write(port, set_baud.data(), set_baud.size()), static_cast<ssize_t>(set_baud.size()));
    ASSERT_EQ(ReadFd(port, set_baud.size()), set_baud);
    EXPECT_EQ(ReadFd(tap, 2 * set_baud.size()), set_baud + set_baud);
    close(tap);
    close(port);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
    EXPECT_FALSE(fs::exists(fs::symlink_status(Link(tapped->com))));
}

// Sets the rate the client's end of the line runs at, as a serial library would.
void SetRate(int fd, speed_t rate) {
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0) << std::strerror(errno);
    cfsetispeed(&tio, rate);
    cfsetospeed(&tio, rate);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0) << std::strerror(errno);
}

void WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()))
        << std::strerror(errno);
}

// Paced, with an answer delay, several switches and Modbus reads: the answers still come, byte
// for byte (how long they take is not checked).
TEST_F(SimProcessTest, APacedLineWithEveryNewOptionStillAnswers) {
    SimProcess sim({"--paced", "--answer-delay", "5", "--modules", "1-2", "--switches", "1,2",
                    "--modbus-reads", "--silent", "1", "--drop", "0", "--seed", "3", "--quiet"},
                   runtime);
    const int port = OpenItsPort(sim);
    ASSERT_GE(port, 0) << std::strerror(errno);

    WriteAll(port, bus::Encode(bus::RegisterWrite{2, 0x001F, {0x0003, 0x0001, 0x00C9}}));
    const auto written = bus::Encode(bus::WriteResponse{2, 0x10, 0x001F, 3});
    EXPECT_EQ(ReadFd(port, written.size()), Bytes(written));

    WriteAll(port, bus::Encode(bus::ReadRequest{2, 0x03, 0x001F, 3}));
    const auto read = bus::Encode(bus::ReadResponse{2, 0x03, {0x00, 0x03, 0x00, 0x01, 0x00, 0xC9}});
    EXPECT_EQ(ReadFd(port, read.size()), Bytes(read));

    // Module 1 is silent: the next answer is switch 2's.
    WriteAll(port, Hex("01 FD DF 04 01 00 C9 1B 58"));
    WriteAll(port, frame::CommandFrame(2, frame::kSwitchHead, 0x05, std::vector<std::uint8_t>{1}));
    EXPECT_EQ(ReadFd(port, 24), Bytes(frame::CommandFrame(2, frame::kSwitchHead, 0x05,
                                                          std::vector<std::uint8_t>(16, 0))));
    close(port);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
}

// With --rates the line starts at 9600; a frame sent at another rate is not heard, and once the
// module has answered its set baud it hears only the new rate.
TEST_F(SimProcessTest, AModuleHearsOnlyItsRateAndFollowsItsSetBaud) {
    SimProcess sim({"--rates"}, runtime);
    const int port = OpenItsPort(sim);
    ASSERT_GE(port, 0) << std::strerror(errno);

    const auto control = Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69");
    const auto control_written = Hex("01 10 00 1F 00 03 B1 CE");
    SetRate(port, B19200);
    WriteAll(port, control);
    // Once the simulator has said so, the frame is behind it.
    EXPECT_EQ(sim.ReadLine(), "module 1: not heard (sent at 19200 baud, listens at 9600)");

    SetRate(port, B9600);
    const auto set_baud =
        frame::CommandFrame(1, frame::kRelayHead, 0x03, std::vector<std::uint8_t>{1});
    WriteAll(port, set_baud);
    // Had the first frame been answered, its answer would come first.
    EXPECT_EQ(ReadFd(port, set_baud.size()), Bytes(set_baud));
    EXPECT_EQ(sim.ReadLine(), "module 1: baud 19200");

    WriteAll(port, control);
    EXPECT_EQ(sim.ReadLine(), "module 1: not heard (sent at 9600 baud, listens at 19200)");
    SetRate(port, B19200);
    WriteAll(port, control);
    EXPECT_EQ(ReadFd(port, control_written.size()), Bytes(control_written));
    EXPECT_EQ(sim.ReadLine(), "module 1: on 1 3, enabled 1-16");
    close(port);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
}

// Without --rates a client is answered at whatever rate it has set, and a module that has
// answered its set baud still hears the rate it had before.
TEST_F(SimProcessTest, WithoutRatesAModuleAnswersEveryRate) {
    SimProcess sim({"--quiet"}, runtime);
    const int port = OpenItsPort(sim);
    ASSERT_GE(port, 0) << std::strerror(errno);

    const auto control = Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69");
    const auto control_written = Hex("01 10 00 1F 00 03 B1 CE");
    SetRate(port, B19200);
    WriteAll(port, control);
    EXPECT_EQ(ReadFd(port, control_written.size()), Bytes(control_written));

    SetRate(port, B9600);
    const auto set_baud =
        frame::CommandFrame(1, frame::kRelayHead, 0x03, std::vector<std::uint8_t>{1});
    WriteAll(port, set_baud);
    EXPECT_EQ(ReadFd(port, set_baud.size()), Bytes(set_baud));
    WriteAll(port, control);
    EXPECT_EQ(ReadFd(port, control_written.size()), Bytes(control_written));
    close(port);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
}

// A site plan's devices and nothing else, each at its own rate.
TEST_F(SimProcessTest, APlanIsSimulatedDeviceForDeviceAtItsRates) {
    const fs::path plan = runtime / "site.toml";
    std::ofstream(plan) << "[line]\nport = \"COM3\"\nbaud = 9600\n"
                           "[[module]]\naddress = 3\n"
                           "[[switch]]\naddress = 2\nbaud = 19200\n";
    SimProcess sim({"--plan", plan.string()}, runtime);
    const int port = OpenItsPort(sim);
    ASSERT_GE(port, 0) << std::strerror(errno);

    WriteAll(port, bus::Encode(bus::RegisterWrite{3, 0x001F, {0xFFFF, 0x0005, 0x00C9}}));
    const auto written = bus::Encode(bus::WriteResponse{3, 0x10, 0x001F, 3});
    EXPECT_EQ(ReadFd(port, written.size()), Bytes(written));
    EXPECT_EQ(sim.ReadLine(), "module 3: on 1 3, enabled 1-16");
    // Neither of the devices there are without a plan.
    WriteAll(port, Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69"));
    EXPECT_EQ(sim.ReadLine(), "no device at address 1");

    const auto read_settings =
        frame::CommandFrame(2, frame::kSwitchHead, 0x05, std::vector<std::uint8_t>{1});
    WriteAll(port, read_settings);
    EXPECT_EQ(sim.ReadLine(), "switch 2: not heard (sent at 9600 baud, listens at 19200)");
    SetRate(port, B19200);
    WriteAll(port, read_settings);
    EXPECT_EQ(ReadFd(port, 24), Bytes(frame::CommandFrame(2, frame::kSwitchHead, 0x05,
                                                          std::vector<std::uint8_t>(16, 0))));
    close(port);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
}

// Refused as a bad command line is, before any port is linked.
TEST_F(SimProcessTest, RefusesABadPlanAndAPlanWithDeviceLists) {
    const fs::path plan = runtime / "site.toml";
    std::ofstream(plan) << "[line]\nport = \"COM3\"\nbaud = 9600\n"
                           "[[module]]\naddress = 300\n"
                           "[[switch]]\naddress = 2\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--plan", plan.string()}, plan.string() + ":5:11: "},
        {{"--plan", (runtime / "none.toml").string()}, "none.toml: cannot be read\n"},
        {{"--plan", plan.string(), "--switches", "1,2"},
         "--plan and --switches do not go together"},
    };
    for (const auto& c : cases) {
        SimProcess refused(c.args, runtime);
        EXPECT_EQ(refused.Wait(), 2) << c.error;
        EXPECT_THAT(refused.Stderr(), HasSubstr(c.error));
        EXPECT_EQ(refused.Stdout(), "");
    }

    std::ofstream(plan) << "[line]\nport = \"COM3\"\nbaud = 9600\n"
                           "[[switch]]\naddress = 2\n";
    SimProcess silent({"--plan", plan.string(), "--silent", "2,9"}, runtime);
    EXPECT_EQ(silent.Wait(), 2);
    EXPECT_THAT(silent.Stderr(), HasSubstr("--silent: no device at address 9"));
    EXPECT_FALSE(fs::exists(runtime / "serialcomm"));
}

// A tap reader that never reads: the simulator says how many bytes its tap dropped.
TEST_F(SimProcessTest, TapReportsTheBytesItsReaderLeftBehind) {
    SimProcess sim({"--tap"}, runtime);
    const auto first = sim.ReadLine();
    const auto second = sim.ReadLine();
    ASSERT_TRUE(first && second) << sim.Stderr();
    const auto started = ParseSimPortLine(*first);
    const auto tapped = ParseSimPortLine(*second, /*tap=*/true);
    ASSERT_TRUE(started && tapped) << *first << "\n" << *second;
    const int port = OpenPort(Link(started->com));
    const int tap = OpenPort(Link(tapped->com));
    ASSERT_GE(port, 0) << std::strerror(errno);
    ASSERT_GE(tap, 0) << std::strerror(errno);

    const auto control = Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69");
    static const std::regex dropped(R"(tap: [0-9]+ bytes dropped \(its reader does not keep up\))");
    bool reported = false;
    // Far more than a pseudo-terminal holds, if it comes to that.
    for (int i = 0; i < 20000 && !reported; ++i) {
        WriteAll(port, control);
        ASSERT_EQ(ReadFd(port, 8).size(), 8u) << "exchange " << i;
        // Its own line, and any report of the tap before it (or after the one before).
        while (true) {
            const auto line = sim.ReadLine();
            ASSERT_TRUE(line) << "exchange " << i;
            reported = reported || std::regex_match(*line, dropped);
            if (*line == "module 1: on 1 3, enabled 1-16") {
                break;
            }
        }
    }
    EXPECT_TRUE(reported);
    close(tap);
    close(port);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
}

// Another master's frame, and a channel switched at the module: both count from the moment the
// port is first opened, the frame is heard on the line with the module's answer after it, and
// the flip puts nothing on the line but shows in the next read.
TEST_F(SimProcessTest, ForeignFramesAndFlipsCountFromTheFirstOpenOfThePort) {
    const fs::path foreign = runtime / "foreign.txt";
    std::ofstream(foreign) << "# another console\n200 01 10 00 1F 00 03 06 FF FF 00 05 00 C9\n";
    SimProcess sim({"--foreign", foreign.string(), "--flip", "1:2@400", "--modbus-reads"}, runtime);
    const auto first = sim.ReadLine();
    const auto started = first ? ParseSimPortLine(*first) : std::nullopt;
    ASSERT_TRUE(started) << first.value_or("") << sim.Stderr();
    // Counted from the start instead, the frame would be waiting on the line by the time the port
    // is opened.
    usleep(300 * 1000);
    const int port = OpenPort(Link(started->com));
    ASSERT_GE(port, 0) << std::strerror(errno);
    const auto opened = Clock::now();

    const auto control = Bytes(Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69"));
    const auto written = Bytes(bus::Encode(bus::WriteResponse{1, 0x10, 0x001F, 3}));
    EXPECT_EQ(ReadFd(port, control.size() + written.size()), control + written);
    EXPECT_GE(Clock::now() - opened, std::chrono::milliseconds(200));
    EXPECT_EQ(sim.ReadLine(), "port opened: the times of --foreign and --flip count from now");
    EXPECT_EQ(sim.ReadLine(), "foreign: module 1: on 1 3, enabled 1-16");
    EXPECT_EQ(sim.ReadLine(),
              "flip: module 1: channel 2 on, nothing on the line (on 1-3, enabled 1-16)");

    // Had the flip put anything on the line, it would come before the answer.
    WriteAll(port, bus::Encode(bus::ReadRequest{1, 0x03, 0x001F, 3}));
    const auto read = bus::Encode(bus::ReadResponse{1, 0x03, {0xFF, 0xFF, 0x00, 0x07, 0x00, 0xC9}});
    EXPECT_EQ(ReadFd(port, read.size()), Bytes(read));
    close(port);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0) << sim.Stderr();
}

// Refused as a bad command line is, before any port is linked.
TEST_F(SimProcessTest, RefusesABadForeignFileAndAFlipWithoutAModule) {
    const fs::path foreign = runtime / "foreign.txt";
    std::ofstream(foreign) << "100 01 10\n\n100 01 1\n";
    const fs::path plan = runtime / "site.toml";
    std::ofstream(plan) << "[line]\nport = \"COM3\"\nbaud = 9600\n"
                           "[[module]]\naddress = 3\n"
                           "[[switch]]\naddress = 9\n";
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--foreign", foreign.string()}, foreign.string() + ":3: \"1\": an odd number"},
        {{"--foreign", (runtime / "none.txt").string()}, "none.txt: cannot be read\n"},
        {{"--flip", "2:1@0"}, "--flip: no module at address 2"},
        {{"--plan", plan.string(), "--flip", "3:1@0", "--flip", "9:1@0"},
         "--flip: no module at address 9"},
    };
    for (const auto& c : cases) {
        SimProcess refused(c.args, runtime);
        EXPECT_EQ(refused.Wait(), 2) << c.error;
        EXPECT_THAT(refused.Stderr(), HasSubstr(c.error));
        EXPECT_EQ(refused.Stdout(), "");
    }
    EXPECT_FALSE(fs::exists(runtime / "serialcomm"));
}

} // namespace
