// One step on a line in memory: the frame sent, its answer waited for on the steady clock,
// asked for again when lost or damaged, and every other frame heard but never taken for it.

#include "ctl/exchange.h"
#include "tests/fakes/hex_bytes.h"
#include "tests/fakes/scripted_line.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ctl::Expect;
using ctl::Outcome;
using fakes::Arrival;
using fakes::Hex;

const std::string kControl = "01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69";
const std::string kWritten = "01 10 00 1F 00 03 B1 CE";
const std::string kWrittenBadCrc = "01 10 00 1F 00 03 B1 CF";
const std::string kWrittenBy2 = "02 10 00 1F 00 03 B1 FD";
const std::string kEnterSettings = "01 FE EF 06 01 00 C9 5A D7";
const std::string kSetBaud = "01 FD DF 03 01 00 C9 1A 2C";
const std::string kTrigger = "00 10 00 07 00 02 04 00 01 00 01 26 B5";

frame::Frame Sealed(const std::string& hex) {
    frame::Frame bytes = Hex(hex);
    bytes.resize(bytes.size() + 2);
    frame::SealFrame(bytes);
    return bytes;
}

struct ExchangeCase {
    const char* name;
    std::string sent;
    Expect expect;
    // What comes back after each attempt (by its number, from 0); none for attempts not listed.
    std::map<std::size_t, std::vector<Arrival>> answers;
    Outcome outcome;
    int attempts;
    std::optional<double> round_trip_ms;
    std::size_t heard = 0;
    int retries = 2;
    bool line_echo = false;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

const ExchangeCase kCases[] = {
    {"Answered",
     kControl,
     Expect::Answer,
     {{0, {{20ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     20.0},
    {"LostAnswersAreAskedForAgain",
     kControl,
     Expect::Answer,
     {{2, {{20ms, Hex(kWritten)}}}},
     Outcome::Answered,
     3,
     20.0},
    {"NoAnswerAfterTheRetries", kControl, Expect::Answer, {}, Outcome::NoAnswer, 3, {}},
    {"ABadCrcIsAskedForAgain",
     kControl,
     Expect::Answer,
     {{0, {{20ms, Hex(kWrittenBadCrc)}}}, {1, {{25ms, Hex(kWritten)}}}},
     Outcome::Answered,
     2,
     25.0},
    {"ABadCrcEveryTime",
     kControl,
     Expect::Answer,
     {{0, {{20ms, Hex(kWrittenBadCrc)}}}},
     Outcome::BadCrc,
     1,
     {},
     0,
     0},
    // An exception is the device's answer: asking again would get the same.
    {"AnExceptionAnswersWithSomethingElse",
     kControl,
     Expect::Answer,
     {{0, {{20ms, Sealed("01 90 02")}}}},
     Outcome::Other,
     1,
     20.0},
    {"AnotherAddressIsHeardNeverTaken",
     kControl,
     Expect::Answer,
     {{0, {{10ms, Hex(kWrittenBy2)}, {30ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     30.0,
     1},
    {"AnotherMasterIsHeardNeverTaken",
     kEnterSettings,
     Expect::Answer,
     {{0, {{10ms, Hex(kControl)}}}},
     Outcome::Other,
     1,
     10.0,
     0,
     0},
    // The line's copy comes first; the device's echo is the answer.
    {"TheLinesEchoIsNotTheAnswer",
     kEnterSettings,
     Expect::Answer,
     {{0, {{0ms, Hex(kEnterSettings)}, {20ms, Hex(kEnterSettings)}}}},
     Outcome::Answered,
     1,
     20.0,
     0,
     2,
     true},
    {"OnlyTheLinesEcho",
     kEnterSettings,
     Expect::Answer,
     {{0, {{0ms, Hex(kEnterSettings)}}}},
     Outcome::NoAnswer,
     1,
     {},
     0,
     0,
     true},
    // A frame cut short, quiet, then the answer: the quiet decides the first, so it cannot hold
    // the answer back.
    {"AFrameCutShortDoesNotHoldTheAnswerBack",
     kControl,
     Expect::Answer,
     {{0, {{5ms, Hex("01 10 00 1F 00 03 06")}, {40ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     40.0,
     1},
    // An answer in two batches 10 ms apart, as an adapter may hand it on: still one frame.
    {"AnAnswerInBatchesFurtherApartThanTheQuiet",
     kControl,
     Expect::Answer,
     {{0, {{20ms, Hex("01 10 00 1F")}, {30ms, Hex("00 03 B1 CE")}}}},
     Outcome::Answered,
     1,
     30.0},
    // 15 + 8 bytes at 9600 baud take 24 ms on the wire; then 200 ms.
    {"InTimeAtTheWireTimeAndTheMargin",
     kControl,
     Expect::Answer,
     {{0, {{223ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     223.0,
     0,
     0},
    {"LateAfterTheWireTimeAndTheMargin",
     kControl,
     Expect::Answer,
     {{0, {{226ms, Hex(kWritten)}}}},
     Outcome::NoAnswer,
     1,
     {},
     0,
     0},
    // The device may have taken it and moved: sending it again would reach it at the old rate.
    {"ALostRateChangeIsUnconfirmedAndNotSentAgain",
     kSetBaud,
     Expect::RateChange,
     {},
     Outcome::Unconfirmed,
     1,
     {}},
    {"ARateChangeAnswered",
     kSetBaud,
     Expect::RateChange,
     {{0, {{20ms, Hex(kSetBaud)}}}},
     Outcome::Answered,
     1,
     20.0},
    {"ABroadcastIsSent", kTrigger, Expect::Broadcast, {}, Outcome::Sent, 1, {}},
};

class Exchanging : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(Exchanging, WaitsForTheAnswerAndAsksAgainOnlyWhenItIsLost) {
    const ExchangeCase& c = GetParam();
    fakes::FakeClock clock;
    fakes::ScriptedLine line(clock);
    line.respond = [&](std::size_t write, const frame::Frame&) {
        const auto it = c.answers.find(write);
        return it == c.answers.end() ? std::vector<Arrival>{} : it->second;
    };
    tool::Port port(line);
    ASSERT_EQ(port.Open(7, 9600), "");
    ctl::ExchangeSettings settings;
    settings.retries = c.retries;
    settings.line_echo = c.line_echo;
    ctl::Exchange exchange(port, clock, settings, [] { return false; });
    const ctl::Result result = exchange.Run({"module 1", "test", Hex(c.sent), c.expect});

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.attempts, c.attempts);
    EXPECT_EQ(static_cast<int>(line.writes.size()), c.attempts);
    EXPECT_EQ(result.round_trip_ms, c.round_trip_ms);
    EXPECT_EQ(result.heard.size(), c.heard);
}

INSTANTIATE_TEST_SUITE_P(Cases, Exchanging, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Exchanging, AFailedPortEndsTheStep) {
    fakes::FakeClock clock;
    fakes::ScriptedLine line(clock);
    line.fail_from_write = 0;
    tool::Port port(line);
    ASSERT_EQ(port.Open(7, 9600), "");
    ctl::Exchange exchange(port, clock, {}, [] { return false; });
    const auto result = exchange.Run({"module 1", "control", Hex(kControl), Expect::Answer});
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, SIO_ERR_IO);
}

// Ctrl-C between two attempts: the frame is never cut, but no further one is sent.
TEST(Exchanging, AStopRequestEndsTheRetries) {
    fakes::FakeClock clock;
    fakes::ScriptedLine line(clock);
    tool::Port port(line);
    ASSERT_EQ(port.Open(7, 9600), "");
    ctl::Exchange exchange(port, clock, {}, [&] { return !line.writes.empty(); });
    const auto result = exchange.Run({"module 1", "control", Hex(kControl), Expect::Answer});
    EXPECT_EQ(result.outcome, Outcome::NoAnswer);
    EXPECT_EQ(line.writes.size(), 1u);
}

// Each step at its device's rate; the port is set only when the rate changes.
TEST(Exchanging, TalksToEachDeviceAtItsRate) {
    fakes::FakeClock clock;
    fakes::ScriptedLine line(clock);
    line.respond = [](std::size_t, const frame::Frame& sent) {
        return std::vector<Arrival>{{5ms, sent}};
    };
    tool::Port port(line);
    ASSERT_EQ(port.Open(7, 9600), "");
    ctl::Exchange exchange(port, clock, {}, [] { return false; });
    for (const unsigned baud : {0u, 19200u, 19200u, 9600u}) {
        const auto result =
            exchange.Run({"switch 1", "enter-settings", Hex(kEnterSettings), Expect::Answer, baud});
        EXPECT_EQ(result.outcome, Outcome::Answered) << baud;
    }
    EXPECT_EQ(line.baud_codes, (std::vector<int>{12, 13, 12})); // 9600, 19200, 9600
}

} // namespace
