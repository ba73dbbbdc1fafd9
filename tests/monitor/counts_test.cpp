// Requests, answers, broadcasts and what is left unanswered, per address: streams of frames with
// their times, and what the monitor makes of each frame and counts.

#include "bus/layout.h"
#include "monitor/counts.h"
#include "tests/fakes/hex_bytes.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using fakes::Hex;
using monitor::AddressCounts;
using monitor::FrameKind;

struct TimedFrame {
    int ms;
    std::string hex;
};

struct CountCase {
    const char* name;
    std::vector<TimedFrame> frames;
    std::vector<std::string> kinds; // "request", "broadcast", "answer", "answer (unexpected)"
    std::map<bus::Byte, AddressCounts> counts; // after the end of the input
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kControl = "01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 73";
const std::string kWritten = "01 10 00 1F 00 03 B1 CE";
const std::string kWrittenBy2 = "02 10 00 1F 00 03 B1 FD";
const std::string kControl2 = "02 10 00 1F 00 03 06 00 00 00 00 00 C9 12 B0";
const std::string kSetBaud = "01 FD DF 03 00 00 C9 4B EC";
const std::string kSetInput = "01 FD DF 04 01 00 C9 1B 58";
const std::string kTrigger = "00 10 00 07 00 02 04 00 01 00 01 26 B5";
const std::string kReadHolding = "11 03 00 6B 00 03 76 87";
const std::string kReadInputs = "11 02 00 C4 00 14 3B 68"; // 20 inputs: 3 bytes
const std::string kThreeBytesOfInputs = "11 02 03 AC DB 35 20 18";

AddressCounts Counts(std::uint64_t requests, std::uint64_t answers, std::uint64_t unanswered = 0,
                     std::uint64_t waiting = 0) {
    return {requests, answers, unanswered, waiting, 0};
}

const CountCase kCases[] = {
    {"AnsweredRequest",
     {{0, kControl}, {20, kWritten}},
     {"request", "answer"},
     {{1, Counts(1, 1)}}},
    {"AnswerAtTheTimeOutStillCounts",
     {{0, kControl}, {1000, kWritten}},
     {"request", "answer"},
     {{1, Counts(1, 1)}}},
    {"AnswerAfterTheTimeOutComesToNoRequest",
     {{0, kControl}, {1001, kWritten}},
     {"request", "answer (unexpected)"},
     {{1, Counts(1, 1, 1)}}},
    {"TheNextRequestToAnAddressLeavesTheFirstUnanswered",
     {{0, kSetBaud}, {100, kSetInput}, {120, kSetInput}},
     {"request", "request", "answer"},
     {{1, Counts(2, 1, 1)}}},
    {"EchoAnswersTheRequestItRepeats",
     {{0, kSetBaud}, {20, kSetBaud}, {100, kSetBaud}},
     {"request", "answer", "request"},
     {{1, Counts(2, 1, 0, 1)}}},
    {"BroadcastsExpectNoAnswer",
     {{0, kTrigger}, {2000, kTrigger}},
     {"broadcast", "broadcast"},
     {{0, Counts(2, 0)}}},
    {"RequestsToTwoAddressesWaitSideBySide",
     {{0, kControl}, {10, kControl2}, {20, kWrittenBy2}, {30, kWritten}},
     {"request", "request", "answer", "answer"},
     {{1, Counts(1, 1)}, {2, Counts(1, 1)}}},
    {"AnAnswerFromAnotherAddressAnswersNothing",
     {{0, kControl}, {20, kWrittenBy2}},
     {"request", "answer (unexpected)"},
     {{1, Counts(1, 0, 0, 1)}, {2, Counts(0, 1)}}},
    {"ExceptionAnswersARequestOfItsFunction",
     {{0, kReadHolding}, {20, "11 83 02 C1 34"}},
     {"request", "answer"},
     {{0x11, Counts(1, 1)}}},
    {"AnEightByteBitReadAnswersTheReadThatWaits",
     {{0, kReadInputs}, {20, kThreeBytesOfInputs}},
     {"request", "answer"},
     {{0x11, Counts(1, 1)}}},
    {"TheSameEightBytesWithNothingWaitingAreARequest",
     {{0, kThreeBytesOfInputs}},
     {"request"},
     {{0x11, Counts(1, 0, 0, 1)}}},
};

std::string KindText(const monitor::Classified& c) {
    switch (c.kind) {
    case FrameKind::Request:
        return "request";
    case FrameKind::Broadcast:
        return "broadcast";
    case FrameKind::Answer:
        break;
    }
    return c.unexpected ? "answer (unexpected)" : "answer";
}

class Counting : public ::testing::TestWithParam<CountCase> {};

TEST_P(Counting, TakesEachFrameForWhatItIsAndCountsItForItsAddress) {
    monitor::BusCounts counts;
    std::vector<std::string> kinds;
    for (const TimedFrame& f : GetParam().frames) {
        const bus::ReadTime time = std::chrono::milliseconds(f.ms);
        const auto bytes = Hex(f.hex);
        counts.Expire(time);
        kinds.push_back(KindText(counts.Frame({*bus::Parse(bytes), bytes}, time)));
    }
    counts.EndOfInput();
    EXPECT_EQ(kinds, GetParam().kinds);
    EXPECT_EQ(counts.Tally().addresses, GetParam().counts);
}

INSTANTIATE_TEST_SUITE_P(Cases, Counting, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Counting, DroppedBytesCountAsCrcErrorsOfTheirAddressFramesCutShortOrBytesInNoFrame) {
    monitor::BusCounts counts;
    counts.Dropped({bus::Fault::BadCrc, Hex("01 FD DF 03 00 00 C9 4B ED")});
    counts.Dropped({bus::Fault::BadCrc, Hex("01 FD DF 03 00 00 C9 4B EE")});
    counts.Dropped({bus::Fault::BadCrc, Hex("00 10 00 07 00 02 04 00 01 00 01 26 B6")});
    counts.Dropped({bus::Fault::Incomplete, Hex("01 10 00 1F 00")});
    counts.Dropped({bus::Fault::Unknown, Hex("AA BB CC")});
    monitor::Counts expected;
    expected.addresses[0].crc_errors = 1;
    expected.addresses[1].crc_errors = 2;
    expected.incomplete = 1;
    expected.unframed_bytes = 3;
    EXPECT_EQ(counts.Tally(), expected);
}

} // namespace
