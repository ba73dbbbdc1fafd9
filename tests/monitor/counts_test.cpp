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

// One frame as a case feeds it: ms is its arrival in milliseconds from zero on the read clock, and
// hex is its bytes in the form Hex parses.
struct TimedFrame {
    int ms;
    std::string hex;
};

// One parameter of the Counting suite: kinds holds what KindText gives for each frame, one entry
// per frame and in order, and counts is compared whole with the tally, so an address left out of
// the map must be absent from the tally too.
struct CountCase {
    const char* name;
    std::vector<TimedFrame> frames;
    std::vector<std::string> kinds; // "request", "broadcast", "answer", "answer (unexpected)"
    std::map<bus::Byte, AddressCounts> counts; // after the end of the input
};

// gtest calls this to print a failing parameter, so only the case's name shows, not its frames.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

// The cases pair kControl with kWritten at address 1 and kControl2 with kWrittenBy2 at address 2,
// as their expected counts show.
const std::string kControl = "01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 73";
const std::string kWritten = "01 10 00 1F 00 03 B1 CE";
const std::string kWrittenBy2 = "02 10 00 1F 00 03 B1 FD";
const std::string kControl2 = "02 10 00 1F 00 03 06 00 00 00 00 00 C9 12 B0";
const std::string kSetBaud = "01 FD DF 03 00 00 C9 4B EC";
const std::string kSetInput = "01 FD DF 04 01 00 C9 1B 58";
const std::string kTrigger = "00 10 00 07 00 02 04 00 01 00 01 26 B5";
const std::string kReadHolding = "11 03 00 6B 00 03 76 87";
const std::string kReadInputs = "11 02 00 C4 00 14 3B 68"; // 20 inputs: 3 bytes
// Whether this counts as an answer or a request depends only on what waits: after kReadInputs it
// answers that read, and with nothing waiting it is taken for a request.
const std::string kThreeBytesOfInputs = "11 02 03 AC DB 35 20 18";

// The defaults let most cases name only requests and answers; waiting counts requests still open
// when the input ends, which EndOfInput leaves as waiting rather than unanswered; the last field
// is 0 in every case fed by Frame.
AddressCounts Counts(std::uint64_t requests, std::uint64_t answers, std::uint64_t unanswered = 0,
                     std::uint64_t waiting = 0) {
    return {requests, answers, unanswered, waiting, 0};
}

// The time-out is inclusive: an answer 1000 ms after its request still matches, while at 1001 ms
// Expire has already given the request up, so it counts as unanswered and the answer as
// unexpected. A second request to an address gives up the first, a repeat of a waiting request
// reads as its echo, broadcasts count at address 0 and never wait, and each address waits on its
// own.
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

// Maps a classification to the strings used in CountCase::kinds; Answer breaks out to the last
// return, so unexpected is read only for answers.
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

// Each frame goes through Expire and then Frame at its own time, and the kinds and final counts
// are compared after the input ends.
TEST_P(Counting, TakesEachFrameForWhatItIsAndCountsItForItsAddress) {
    monitor::BusCounts counts;
    std::vector<std::string> kinds;
    for (const TimedFrame& f : GetParam().frames) {
        // Times start at zero, so a case's ms values are offsets on the read clock.
        const bus::ReadTime time = std::chrono::milliseconds(f.ms);
        const auto bytes = Hex(f.hex);
        // Expire runs before the frame is matched, so a request past its time-out is already given
        // up; in AnswerAfterTheTimeOutComesToNoRequest that is what makes the answer unexpected.
        counts.Expire(time);
        // Every case's frame must parse, as the dereference of Parse's result relies on it; Frame
        // gets both the parsed frame and its raw bytes.
        kinds.push_back(KindText(counts.Frame({*bus::Parse(bytes), bytes}, time)));
    }
    // EndOfInput comes before Tally; the echo case shows that a request still open then stays
    // counted as waiting.
    counts.EndOfInput();
    EXPECT_EQ(kinds, GetParam().kinds);
    EXPECT_EQ(counts.Tally().addresses, GetParam().counts);
}

// Each instance is named after CountCase::name, so names must stay valid gtest names.
INSTANTIATE_TEST_SUITE_P(Cases, Counting, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// What AsHeard leaves of them: a damaged frame at an address no device can have is noise.
TEST(Counting, DroppedBytesCountAsCrcErrorsOfTheirAddressFramesCutShortOrBytesInNoFrame) {
    monitor::BusCounts counts;
    // Each damaged read passes through AsHeard, which decides the address or bucket it counts for;
    // the time given is default-constructed, so every drop lands in the same second.
    const auto drop = [&](bus::Fault fault, const std::string& bytes) {
        counts.Dropped(monitor::AsHeard({fault, Hex(bytes)}), {});
    };
    drop(bus::Fault::BadCrc, "01 FD DF 03 00 00 C9 4B ED");
    drop(bus::Fault::BadCrc, "01 FD DF 03 00 00 C9 4B EE");
    drop(bus::Fault::BadCrc, "00 10 00 07 00 02 04 00 01 00 01 26 B6");
    drop(bus::Fault::BadCrc, "F7 FD DF 03 00 00 C9 4B EE"); // 247: a device's
    drop(bus::Fault::BadCrc, "F8 FD DF 03 00 00 C9 4B EE"); // 248: noise
    drop(bus::Fault::Incomplete, "01 10 00 1F 00");
    drop(bus::Fault::Incomplete, "FE 10 00 1F 00"); // 254: noise
    drop(bus::Fault::Unknown, "AA BB CC");
    monitor::Counts expected;
    // A broadcast frame with a bad CRC counts against address 0, and the two damaged frames from
    // address 1 count against address 1.
    expected.addresses[0].crc_errors = 1;
    expected.addresses[1].crc_errors = 2;
    expected.addresses[247].crc_errors = 1;
    // Only the cut frame from address 1 counts as incomplete; the one from 254 is noise.
    expected.incomplete = 1;
    // Bytes in no frame: 3 from the unknown fault, 9 from the damaged frame at 248 and 5 from the
    // cut frame at 254, since damage at an address no device can have is counted as loose bytes.
    expected.unframed_bytes = 3 + 9 + 5;
    expected.other_rate_likely = true; // all of it damaged, in one second
    EXPECT_EQ(counts.Tally(), expected);
}

// A line read at another rate than it runs at brings mostly damaged frames: when most of what
// a second brings is damaged (four at least), the line may run at another rate.
TEST(Counting, MostOfASecondDamagedSaysAnotherRateIsLikely) {
    using std::chrono::milliseconds;
    const bus::Decoded good{*bus::Parse(Hex(kWritten)), Hex(kWritten)};
    const bus::Dropped bad{bus::Fault::BadCrc, Hex("01 FD DF 03 00 00 C9 4B ED")};
    const struct {
        int good;
        int damaged;
        bool likely;
    } seconds[] = {{0, 3, false}, {4, 4, false}, {100, 3, false}, {3, 4, true}};
    for (const auto& second : seconds) {
        monitor::BusCounts counts;
        // Four seconds of a healthy line first: they change nothing.
        for (int s = 0; s < 4; ++s) {
            // One good frame at each of seconds 0 to 3 gives earlier seconds that must not sway
            // the verdict.
            counts.Frame(good, std::chrono::seconds(s));
        }
        // The second under test begins 10 ms into second 4, well after the healthy frames.
        const auto at = std::chrono::seconds(4) + milliseconds(10);
        for (int i = 0; i < second.good; ++i) {
            counts.Frame(good, at + milliseconds(i));
        }
        for (int i = 0; i < second.damaged; ++i) {
            // The damaged frames come 500 ms after the good ones, still inside the same second.
            counts.Dropped(bad, at + milliseconds(500 + i));
        }
        EXPECT_EQ(counts.Tally().other_rate_likely, second.likely)
            << second.good << " good, " << second.damaged << " damaged";
    }
}

} // namespace
