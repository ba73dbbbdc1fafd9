// Reads in, lines and counts out: when a frame ends, when a request is answered or given up,
// how the gap between lines reads and how often the live counts are drawn.

#include "monitor/listener.h"
#include "monitor/report.h"
#include "tests/fakes/fake_tool.h"
#include "tests/fakes/hex_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using fakes::At;
using fakes::Hex;
using monitor::AddressCounts;

const std::string kControl = "01 10 00 1F 00 03 06 00 00 00 00 00 C9 17 73";
const std::string kWritten = "01 10 00 1F 00 03 B1 CE";
const std::string kSetBaud = "01 FD DF 03 00 00 C9 4B EC";
const std::string kSetInput = "01 FD DF 04 01 00 C9 1B 58";

struct TimedRead {
    std::int64_t ms; // on both clocks, unless `steady_ms` says otherwise
    std::string hex; // empty: a read that found nothing
    std::optional<std::int64_t> steady_ms;
};

struct ListenCase {
    const char* name;
    std::vector<TimedRead> reads;
    std::int64_t end_ms;
    // Each line's kind and gap, as "answer +20 ms"; the counts of address 1 at the end.
    std::vector<std::string> lines;
    AddressCounts counts;
};

void PrintTo(const ListenCase& c, std::ostream* os) {
    *os << c.name;
}

AddressCounts Counts(std::uint64_t requests, std::uint64_t answers, std::uint64_t unanswered = 0,
                     std::uint64_t waiting = 0) {
    return {requests, answers, unanswered, waiting, 0};
}

const ListenCase kCases[] = {
    {"AnswerAtTheTimeOut",
     {{0, kControl, {}}, {1000, kWritten, {}}},
     2000,
     {"request -", "answer +1000 ms"},
     Counts(1, 1)},
    // Its first bytes came within the second; the rest after a read that found nothing.
    {"AnswerThatBeganInTimeAndEndedAfter",
     {{0, kControl, {}}, {995, "01 10 00 1F", {}}, {1005, "", {}}, {1010, "00 03 B1 CE", {}}},
     2000,
     {"request -", "answer +995 ms"},
     Counts(1, 1)},
    {"TwoRequestsThenOneAnswer",
     {{0, kSetBaud, {}}, {100, kSetInput, {}}, {120, kSetInput, {}}},
     2000,
     {"request -", "request +100 ms", "answer +20 ms"},
     Counts(2, 1, 1)},
    {"NoAnswerWithinTheSecond",
     {{0, kControl, {}}, {500, "", {}}, {1001, "", {}}},
     2000,
     {"request -"},
     Counts(1, 0, 1)},
    // A replayed record whose computer's clock was set back between two reads.
    {"AReadStampedEarlierThanTheOneBefore",
     {{0, kSetBaud, {}}, {-3'600'000, kSetBaud, {}}},
     0,
     {"request -", "answer +0 ms"},
     Counts(1, 1)},
    // The wall clock set back an hour: frames end and requests expire by the steady clock.
    {"TheWallClockSetBack",
     {{0, kControl, {}}, {-3'600'000 + 10, "01 10 00 1F 00", 10}, {-3'600'000 + 1100, "", 1100}},
     -3'600'000 + 1200,
     {"request -", "cut short +10 ms"},
     Counts(1, 0, 1)},
};

// "answer +20 ms": the kind column and the gap column of a text line.
std::string KindAndGap(const std::string& line) {
    const std::string gap = line.substr(14, 9);
    const std::string kind = line.substr(30, 10);
    return kind.substr(0, kind.find_last_not_of(' ') + 1) + " " +
           gap.substr(gap.find_first_not_of(' '));
}

class Listening : public ::testing::TestWithParam<ListenCase> {};

TEST_P(Listening, EndsFramesAnswersAndGivesUpRequestsByTheSteadyClock) {
    fakes::CapturedOutput output;
    monitor::Listener listener({9600, false}, output);
    const auto instant = [](std::int64_t ms, std::optional<std::int64_t> steady_ms) {
        tool::Instant at = At(ms);
        if (steady_ms) {
            at.steady = At(*steady_ms).steady;
        }
        return at;
    };
    std::vector<std::string> before_the_end;
    for (const TimedRead& read : GetParam().reads) {
        listener.Read(instant(read.ms, read.steady_ms), Hex(read.hex));
    }
    for (const std::string& line : output.lines) {
        before_the_end.push_back(KindAndGap(line));
    }
    const auto counts_before_the_end = listener.Tally();
    listener.Finish(At(GetParam().end_ms));
    // Everything is decided by the reads themselves, before the input ends.
    EXPECT_EQ(before_the_end, GetParam().lines);
    EXPECT_EQ(listener.Tally().addresses.at(1), GetParam().counts);
    EXPECT_EQ(counts_before_the_end.addresses.at(1).unanswered, GetParam().counts.unanswered);
}

INSTANTIATE_TEST_SUITE_P(Cases, Listening, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Listening, DrawsTheLiveCountsAtMostFourTimesASecond) {
    fakes::CapturedOutput output;
    monitor::Listener listener({9600, false}, output);
    for (int read = 0; read < 20; ++read) { // a new frame every 10 ms
        listener.Read(At(std::int64_t{read} * 10), Hex(read % 2 == 0 ? kSetBaud : kSetInput));
    }
    EXPECT_EQ(output.statuses.size(), 1u);
    listener.Read(At(250), {});
    EXPECT_EQ(output.statuses.size(), 2u);
    EXPECT_THAT(output.statuses.back(), ::testing::StartsWith("@1 20 req 0 ans 19 unanswered"));
}

// Each address adds some 37 characters; the line must fit the terminal or it wraps, and a
// carriage return no longer reaches its first row.
TEST(Listening, TheLiveCountsFitTheTerminal) {
    monitor::Counts counts;
    for (bus::Byte address = 1; address <= 12; ++address) {
        counts.addresses[address] = {9, 9, address == 3 ? 1u : 0u, 0, 0};
    }
    counts.addresses[0] = {2, 0, 0, 0, 0};
    counts.unframed_bytes = 3;
    const std::string wide = monitor::LiveCounts(counts, 1000);
    EXPECT_THAT(wide, ::testing::StartsWith("@1 9 req 9 ans 0 unanswered 0 CRC | @2 9 req"));
    EXPECT_THAT(wide, ::testing::EndsWith("| @0 2 broadcasts | 3 bytes in no frame"));
    const std::string brief = monitor::LiveCounts(counts, 300);
    EXPECT_THAT(brief, ::testing::StartsWith("@1 9 req 9 ans | @2 9 req 9 ans | @3 9 req 9 ans 1 "
                                             "unanswered | @4 9 req 9 ans"));
    EXPECT_LE(brief.size(), 300u);
    EXPECT_EQ(monitor::LiveCounts(counts, 79),
              "12 addresses: 108 req 108 ans 1 unanswered 0 CRC | @0 2 broadcasts | 3 bytes in");
    EXPECT_EQ(monitor::LiveCounts(counts, 20), "12 addresses: 108 re");
    EXPECT_EQ(monitor::LiveCounts({}, 79), "nothing heard yet");
}

} // namespace
