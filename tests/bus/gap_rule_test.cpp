// The gap rule: reads with their times, each read also cut into every chunking of its bytes
// (the pieces all at the read's time), give the same frames with the same times.

#include "bus/timed_decoder.h"
#include "tests/bus/chunkings.h"
#include "tests/bus/console_frames.h"
#include "tests/fakes/hex_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using bus::ReadTime;
using bus_test::HexOf;
using fakes::Hex;

// One read from the line, `ms` milliseconds after the start, with its bytes written as spaced hex.
struct TimedRead {
    int ms;
    std::string hex; // empty: a read that found nothing
};

// `events` lists the strings that Describe gives, in order. First come those that Feed returns
// across all reads, then those that Finish returns.
struct GapCase {
    const char* name;
    unsigned baud;
    std::vector<TimedRead> reads;
    std::vector<std::string> events; // "<ms> frame 01 10 ...", then what Finish decides
};

// gtest prints this for the parameter, so a failing case shows its name rather than its fields.
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

// The listener's read granularity in these cases.
constexpr auto kGranularity = 50ms;

// The time is truncated to whole milliseconds, so every case's expected time is a whole number.
std::string Describe(const bus::TimedEvent& timed) {
    const std::string at =
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(timed.time).count());
    if (const auto* decoded = std::get_if<bus::Decoded>(&timed.event)) {
        return at + " frame " + HexOf(decoded->bytes);
    }
    // Anything that is not Decoded is taken as Dropped, and std::get throws if it is not. Any
    // fault other than BadCrc or Incomplete prints as "unknown".
    const auto& dropped = std::get<bus::Dropped>(timed.event);
    const char* kind = dropped.fault == bus::Fault::BadCrc       ? " bad CRC "
                       : dropped.fault == bus::Fault::Incomplete ? " incomplete "
                                                                 : " unknown ";
    return at + kind + HexOf(dropped.bytes);
}

const std::string kControl = "01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 73";
const std::string kControlHead = "01 10 00 1F 00";
const std::string kControlTail = "03 06 00 00 00 00 00 C9 17 73";
const std::string kSetBaud = "01 FD DF 03 00 00 C9 4B EC";
const std::string kWritten = "01 10 00 1F 00 03 B1 CE";

const GapCase kCases[] = {
    {"FrameAcrossTwoReadsWithinTheGranularity",
     9600,
     {{0, kControlHead}, {30, kControlTail}},
     {"0 frame " + kControl}},
    {"PauseOfExactlyTheEndingGapDoesNotEndAFrame",
     9600,
     {{0, kControlHead}, {50, kControlTail}},
     {"0 frame " + kControl}},
    // At 115200 baud the granularity alone sets the gap, and a pause of exactly it is not longer.
    {"PauseOfExactlyTheGranularityDoesNotEndAFrame",
     115200,
     {{0, "01 03 00 6B"}, {50, "00 03 74 17"}},
     {"0 frame 01 03 00 6B 00 03 74 17"}},
    {"LongerPauseEndsThePendingFrame",
     9600,
     {{0, kControlHead}, {51, kSetBaud}},
     {"0 incomplete " + kControlHead, "51 frame " + kSetBaud}},
    {"ReadThatFindsNothingAfterThePauseEndsIt",
     9600,
     {{0, kControlHead}, {60, ""}, {70, kSetBaud}},
     {"0 incomplete " + kControlHead, "70 frame " + kSetBaud}},
    {"ReadsThatFindNothingDoNotRestartThePause",
     9600,
     {{0, kControlHead}, {40, ""}, {45, ""}, {80, kControlTail}},
     {"0 incomplete " + kControlHead, "80 unknown " + kControlTail}},
    {"ReadsThatFindNothingWithinThePauseKeepItPending",
     9600,
     {{0, kControlHead}, {20, ""}, {40, ""}, {45, kControlTail}},
     {"0 frame " + kControl}},
    // 3.5 characters at 50 baud take 700 ms, more than the granularity.
    {"AtFiftyBaudThreeAndAHalfCharactersRule",
     50,
     {{0, kControlHead}, {700, kControlTail}, {1000, kControlHead}, {1701, kSetBaud}},
     {"0 frame " + kControl, "1000 incomplete " + kControlHead, "1701 frame " + kSetBaud}},
    // No pause at all between frames: layouts and CRC split them.
    {"BackToBackFramesInOneRead",
     9600,
     {{0, kControl + " " + kWritten + " " + kSetBaud}},
     {"0 frame " + kControl, "0 frame " + kWritten, "0 frame " + kSetBaud}},
    {"EachFrameHasTheTimeOfItsFirstByte",
     9600,
     {{0, kControlHead}, {10, kControlTail + " 01 10 00"}, {20, "1F 00 03 B1 CE"}},
     {"0 frame " + kControl, "10 frame " + kWritten}},
    {"NoiseAndABadCrcHaveTheTimesOfTheirReads",
     9600,
     {{0, "AA BB"}, {10, "01 FD DF 03 00 00 C9 4B ED"}, {20, kWritten}},
     {"0 unknown AA BB", "10 bad CRC 01 FD DF 03 00 00 C9 4B ED", "20 frame " + kWritten}},
    {"EndOfInputDecidesWhatIsLeft",
     9600,
     {{0, kWritten + " " + kControlHead}},
     {"0 frame " + kWritten, "0 incomplete " + kControlHead}},
};

// Feeds the reads, read `cut` (if any) in the pieces of `chunking`, then finishes.
std::vector<std::string> FeedReads(const GapCase& c, std::size_t cut,
                                   const bus_test::Chunking& chunking) {
    // The ending gap comes from the case's baud rate and the 50 ms granularity. At 9600 baud it is
    // 50 ms, since 3646 us is shorter, so a 50 ms pause keeps the frame together and a 51 ms pause
    // ends it.
    bus::TimedDecoder decoder(bus::EndingGap(c.baud, kGranularity));
    std::vector<std::string> events;
    const auto take = [&](const std::vector<bus::TimedEvent>& more) {
        for (const auto& event : more) {
            events.push_back(Describe(event));
        }
    };
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        const ReadTime time = std::chrono::milliseconds(c.reads[i].ms);
        const auto bytes = Hex(c.reads[i].hex);
        // Two kinds of read go to Feed whole: every read other than `cut`, and an empty read,
        // which has no bytes to split. An empty read still reaches Feed with its time, and in the
        // cases such a read after the pause ends the pending frame. Passing `cut` equal to the
        // number of reads cuts none of them.
        if (i != cut || bytes.empty()) {
            take(decoder.Feed(time, bytes));
            continue;
        }
        // `at` walks through the read, and each piece starts where the previous one ended.
        std::size_t at = 0;
        for (const std::size_t size : chunking) {
            // Every piece carries the read's time, so the decoder must see no pause between pieces
            // and must give the same events as the uncut read.
            take(decoder.Feed(time, std::span(bytes).subspan(at, size)));
            at += size;
        }
    }
    // Finish decides what is still pending, such as a trailing head reported as incomplete.
    // Afterwards nothing may stay pending.
    take(decoder.Finish());
    EXPECT_FALSE(decoder.Pending());
    return events;
}

class GapRule : public ::testing::TestWithParam<GapCase> {};

TEST_P(GapRule, GivesTheSameFramesAndTimesHoweverEachReadIsCut) {
    const GapCase& c = GetParam();
    // The uncut run comes first. If it already differs, ASSERT stops the test before the many
    // chunked runs repeat the same failure.
    ASSERT_EQ(FeedReads(c, c.reads.size(), {}), c.events);
    for (std::size_t cut = 0; cut < c.reads.size(); ++cut) {
        // Every chunking of each read's byte count is tried, one read at a time. An empty read is
        // fed whole by FeedReads, so its chunkings only repeat the uncut run.
        for (const auto& chunking : bus_test::Chunkings(Hex(c.reads[cut].hex).size())) {
            ASSERT_EQ(FeedReads(c, cut, chunking), c.events)
                << "read " << cut << " cut as " << ::testing::PrintToString(chunking);
        }
    }
}

// Each instantiated test is named after its case's `name` field.
INSTANTIATE_TEST_SUITE_P(Cases, GapRule, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(GapRule, EndingGapIsTheLongerOfThreeAndAHalfCharactersAndTheGranularity) {
    // A character gap of 35 bits takes 35 / 9600 s, which is 3645.8 us, rounded to 3646 us. At
    // 115200 baud it is 303.8 us, rounded to 304 us. At 50 baud it is exactly 700 ms.
    EXPECT_EQ(bus::CharacterGap(9600), 3646us); // 35 bits at 9600 baud: 3645.8 us
    EXPECT_EQ(bus::CharacterGap(115200), 304us);
    EXPECT_EQ(bus::CharacterGap(50), 700ms);
    // EndingGap takes the longer of the two values: the granularity at 115200 baud, 700 ms at 50
    // baud, and 3646 us at 9600 baud once the granularity is only 1 ms.
    EXPECT_EQ(bus::EndingGap(115200, kGranularity), kGranularity);
    EXPECT_EQ(bus::EndingGap(50, kGranularity), 700ms);
    EXPECT_EQ(bus::EndingGap(9600, 1ms), 3646us);
}

} // namespace
