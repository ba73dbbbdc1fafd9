// One step on a line in memory: the frame sent, its answer waited for on the steady clock,
// asked for again when lost or damaged, every frame heard kept with its attempt, and the outcome
// decided from them.

#include "line/exchange.h"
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
using fakes::Arrival;
using fakes::Hex;
using line::Outcome;
using line::Relation;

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

// A frame heard: its attempt and what it is to the step.
struct Noted {
    int attempt;
    Relation relation;
    bool operator==(const Noted&) const = default;
};

void PrintTo(const Noted& n, std::ostream* os) {
    *os << "{" << n.attempt << ", " << static_cast<int>(n.relation) << "}";
}

struct ExchangeCase {
    const char* name;
    std::string sent;
    // What comes back after each attempt (by its number, from 0); none for attempts not listed.
    std::map<std::size_t, std::vector<Arrival>> answers;
    Outcome outcome;
    int attempts;
    std::optional<double> round_trip_ms;
    std::vector<Noted> heard; // every frame, in order
    int retries = 2;
    bool line_echo = false;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.name;
}

const ExchangeCase kCases[] = {
    {"Answered",
     kControl,
     {{0, {{20ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     20.0,
     {{1, Relation::Answer}}},
    {"LostAnswersAreAskedForAgain",
     kControl,
     {{2, {{20ms, Hex(kWritten)}}}},
     Outcome::Answered,
     3,
     20.0,
     {{3, Relation::Answer}}},
    {"NoAnswerAfterTheRetries", kControl, {}, Outcome::NoAnswer, 3, {}, {}},
    // The damaged answer that caused the retry stays in the step's record.
    {"ABadCrcIsAskedForAgainAndKept",
     kControl,
     {{0, {{20ms, Hex(kWrittenBadCrc)}}}, {1, {{25ms, Hex(kWritten)}}}},
     Outcome::Answered,
     2,
     25.0,
     {{1, Relation::Damaged}, {2, Relation::Answer}}},
    {"ABadCrcEveryTime",
     kControl,
     {{0, {{20ms, Hex(kWrittenBadCrc)}}}},
     Outcome::BadCrc,
     1,
     {},
     {{1, Relation::Damaged}},
     0},
    // A stale frame from the device, then its answer: both kept, the answer decides.
    {"AStaleFrameFromTheDeviceBeforeItsAnswer",
     kControl,
     {{0, {{5ms, Sealed("01 10 01 90 00 04")}, {20ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     20.0,
     {{1, Relation::Device}, {1, Relation::Answer}}},
    // An exception is the device's answer: asking again would get the same.
    {"AnExceptionAnswersWithSomethingElse",
     kControl,
     {{0, {{20ms, Sealed("01 90 02")}}}},
     Outcome::Other,
     1,
     20.0,
     {{1, Relation::Refusal}}},
    // What comes in the same read as the answer is kept too.
    {"AFrameAfterTheAnswerInOneRead",
     kControl,
     {{0, {{20ms, Hex(kWritten + " " + kWrittenBy2)}}}},
     Outcome::Answered,
     1,
     20.0,
     {{1, Relation::Answer}, {1, Relation::Other}}},
    {"AnotherAddressIsHeardNeverTaken",
     kControl,
     {{0, {{10ms, Hex(kWrittenBy2)}, {30ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     30.0,
     {{1, Relation::Other}, {1, Relation::Answer}}},
    {"AnotherMasterIsHeardNeverTaken",
     kEnterSettings,
     {{0, {{10ms, Hex(kControl)}}}},
     Outcome::Other,
     1,
     10.0,
     {{1, Relation::Device}},
     0},
    // The line's copy comes first; the device's echo is the answer.
    {"TheLinesEchoIsNotTheAnswer",
     kEnterSettings,
     {{0, {{0ms, Hex(kEnterSettings)}, {20ms, Hex(kEnterSettings)}}}},
     Outcome::Answered,
     1,
     20.0,
     {{1, Relation::Answer}},
     2,
     true},
    {"OnlyTheLinesEcho",
     kEnterSettings,
     {{0, {{0ms, Hex(kEnterSettings)}}}},
     Outcome::NoAnswer,
     1,
     {},
     {},
     0,
     true},
    // A frame cut short, quiet, then the answer: the quiet decides the first, so it cannot hold
    // the answer back.
    {"AFrameCutShortDoesNotHoldTheAnswerBack",
     kControl,
     {{0, {{5ms, Hex("01 10 00 1F 00 03 06")}, {40ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     40.0,
     {{1, Relation::Other}, {1, Relation::Answer}}},
    // An answer in two batches 10 ms apart, as an adapter may hand it on: still one frame.
    {"AnAnswerInBatchesFurtherApartThanTheQuiet",
     kControl,
     {{0, {{20ms, Hex("01 10 00 1F")}, {30ms, Hex("00 03 B1 CE")}}}},
     Outcome::Answered,
     1,
     30.0,
     {{1, Relation::Answer}}},
    // 15 + 8 bytes at 9600 baud take 24 ms on the wire; then 200 ms.
    {"InTimeAtTheWireTimeAndTheMargin",
     kControl,
     {{0, {{223ms, Hex(kWritten)}}}},
     Outcome::Answered,
     1,
     223.0,
     {{1, Relation::Answer}},
     0},
    {"LateAfterTheWireTimeAndTheMargin",
     kControl,
     {{0, {{226ms, Hex(kWritten)}}}},
     Outcome::NoAnswer,
     1,
     {},
     {},
     0},
    // The device may have taken it and moved: sending it again would reach it at the old rate.
    {"ALostRateChangeIsUnconfirmedAndNotSentAgain", kSetBaud, {}, Outcome::Unconfirmed, 1, {}, {}},
    {"ARateChangeAnswered",
     kSetBaud,
     {{0, {{20ms, Hex(kSetBaud)}}}},
     Outcome::Answered,
     1,
     20.0,
     {{1, Relation::Answer}}},
    {"ABroadcastIsSent", kTrigger, {}, Outcome::Sent, 1, {}, {}},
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
    line::ExchangeSettings settings;
    settings.retries = c.retries;
    settings.line_echo = c.line_echo;
    line::Exchange exchange(port, clock, settings, [] { return false; });
    const line::Result result = exchange.Run({"module 1", "test", Hex(c.sent)});

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.attempts, c.attempts);
    EXPECT_EQ(static_cast<int>(line.writes.size()), c.attempts);
    EXPECT_EQ(result.RoundTripMs(), c.round_trip_ms);
    std::vector<Noted> heard;
    for (const line::Heard& h : result.heard) {
        heard.push_back({h.attempt, h.relation});
    }
    EXPECT_EQ(heard, c.heard);
}

INSTANTIATE_TEST_SUITE_P(Cases, Exchanging, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Exchanging, AFailedPortEndsTheStep) {
    fakes::FakeClock clock;
    fakes::ScriptedLine line(clock);
    line.fail_from_write = 0;
    tool::Port port(line);
    ASSERT_EQ(port.Open(7, 9600), "");
    line::Exchange exchange(port, clock, {}, [] { return false; });
    const auto result = exchange.Run({"module 1", "control", Hex(kControl)});
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.failure, SIO_ERR_IO);
}

// Ctrl-C while a step waits: the wait ends at once on a quiet line, no further attempt is sent,
// and the step says it was stopped.
TEST(Exchanging, AStopRequestEndsTheWaitAtOnce) {
    fakes::FakeClock clock;
    fakes::ScriptedLine line(clock);
    tool::Port port(line);
    ASSERT_EQ(port.Open(7, 9600), "");
    line::ExchangeSettings settings;
    settings.margin = 3000ms;
    line::Exchange exchange(port, clock, settings, [&] { return !line.writes.empty(); });
    const auto started = clock.steady_us;
    const auto result = exchange.Run({"module 1", "control", Hex(kControl)});
    EXPECT_EQ(result.outcome, Outcome::Stopped);
    EXPECT_EQ(line.writes.size(), 1u);
    EXPECT_LT(clock.steady_us - started, 50'000); // not the 3 s time-out
}

// A stop request while an answer is coming in: the frame is read to its end, and it decides.
TEST(Exchanging, AStopRequestNeverCutsAFrame) {
    fakes::FakeClock clock;
    fakes::ScriptedLine line(clock);
    line.respond = [](std::size_t, const frame::Frame&) {
        return std::vector<Arrival>{{20ms, Hex("01 10 00 1F")}, {22ms, Hex("00 03 B1 CE")}};
    };
    tool::Port port(line);
    ASSERT_EQ(port.Open(7, 9600), "");
    line::Exchange exchange(port, clock, {},
                            [&] { return clock.steady_us > fakes::kStartUs + 20'500; });
    const auto result = exchange.Run({"module 1", "control", Hex(kControl)});
    EXPECT_EQ(result.outcome, Outcome::Answered);
    EXPECT_EQ(result.RoundTripMs(), 22.0);
}

// Frames go out 3.5 characters after the line last brought bytes, and no later: a read that
// finds nothing does not restart the quiet time.
TEST(Exchanging, AFrameWaitsForTheSilenceOnlyAfterBytes) {
    fakes::FakeClock clock;
    fakes::ScriptedLine line(clock);
    std::vector<std::int64_t> written_at;
    line.respond = [&](std::size_t, const frame::Frame& sent) {
        written_at.push_back(clock.steady_us - fakes::kStartUs);
        return std::vector<Arrival>{{20ms, sent}};
    };
    tool::Port port(line);
    ASSERT_EQ(port.Open(7, 9600), "");
    line::Exchange exchange(port, clock, {}, [] { return false; });
    for (int step = 0; step < 2; ++step) {
        EXPECT_EQ(exchange.Run({"switch 1", "enter-settings", Hex(kEnterSettings)}).outcome,
                  Outcome::Answered);
    }
    // The echo's last byte at +20 ms, then 3.5 characters at 9600 baud (3,646 us).
    EXPECT_EQ(written_at, (std::vector<std::int64_t>{0, 23'646}));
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
    line::Exchange exchange(port, clock, {}, [] { return false; });
    for (const unsigned baud : {0u, 19200u, 19200u, 9600u}) {
        const auto result = exchange.Run({"switch 1", "enter-settings", Hex(kEnterSettings), baud});
        EXPECT_EQ(result.outcome, Outcome::Answered) << baud;
    }
    EXPECT_EQ(line.baud_codes, (std::vector<int>{12, 13, 12})); // 9600, 19200, 9600
}

} // namespace
