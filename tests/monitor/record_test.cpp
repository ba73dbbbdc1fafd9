// The record format: what is written reads back the same, and what is not a record line is
// refused with the reason.

#include "monitor/record.h"
#include "tests/fakes/fake_tool.h"
#include "tests/fakes/hex_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using fakes::Hex;

// Lines written by RecordLine parse back into equal reads; headers carry the baud rate.
TEST(Record, LinesReadBackAsTheReadsTheyRecord) {
    EXPECT_EQ(monitor::RecordHeader(9600), "# relay-bus-monitor record, baud 9600");
    // A trailing carriage return, as a line from a CRLF file keeps it, is accepted, and the baud
    // comes back as a number.
    EXPECT_EQ(monitor::ParseRecordHeader("# relay-bus-monitor record, baud 115200\r"), 115200u);
    // WallAt(20) is 20 ms after the fake start, which shows as .020 in the line.
    const monitor::RecordedRead read{fakes::WallAt(20), Hex("01 10 00 1F 00 03 B1 CE")};
    const std::string line = monitor::RecordLine(read.time, read.bytes);
    // The layout is the wall time with milliseconds and its UTC offset, one space, then upper-case
    // hex bytes with single spaces.
    EXPECT_EQ(line, "2026-12-11T12:00:00.020+01:00 01 10 00 1F 00 03 B1 CE");
    EXPECT_EQ(std::get<monitor::RecordedRead>(monitor::ParseRecordLine(line)), read);
    EXPECT_EQ(std::get<monitor::RecordedRead>(monitor::ParseRecordLine(line + "\r")), read);
    // Lower-case hex is read too, while writing always gives upper case.
    EXPECT_EQ(std::get<monitor::RecordedRead>(monitor::ParseRecordLine(
                  "2026-12-11T12:00:00.020+01:00 01 10 00 1f 00 03 b1 ce")),
              read);
    // Empty lines and lines that begin with '#' give NoRead, not an error, so readers skip them.
    EXPECT_TRUE(std::holds_alternative<monitor::NoRead>(monitor::ParseRecordLine("")));
    EXPECT_TRUE(std::holds_alternative<monitor::NoRead>(monitor::ParseRecordLine("# a note")));
}

TEST(Record, RefusesWhatIsNoRecordLine) {
    // A refused line yields the reason as a string. These cover: no bytes, a trailing space, a
    // single digit, two bytes run together, a double space, a digit that is not hex, a time with
    // no date or offset, and no time at all.
    for (const char* bad : {
             "2026-12-11T12:00:00.020+01:00",
             "2026-12-11T12:00:00.020+01:00 ",
             "2026-12-11T12:00:00.020+01:00 01 1",
             "2026-12-11T12:00:00.020+01:00 0110",
             "2026-12-11T12:00:00.020+01:00 01  10",
             "2026-12-11T12:00:00.020+01:00 01 10 ",
             "2026-12-11T12:00:00.020+01:00 0G",
             "12:00:00.020 01 10",
             "01 10 00",
         }) {
        EXPECT_TRUE(std::holds_alternative<std::string>(monitor::ParseRecordLine(bad))) << bad;
    }
    // Headers lacking the baud or its number, with 0 or trailing characters, or without the
    // leading '#', all give no rate.
    for (const char* bad :
         {"# relay-bus-monitor record", "# relay-bus-monitor record, baud",
          "# relay-bus-monitor record, baud 0", "# relay-bus-monitor record, baud 96x",
          "relay-bus-monitor record, baud 9600"}) {
        EXPECT_FALSE(monitor::ParseRecordHeader(bad)) << bad;
    }
}

// "start 9600", "read 01 10", "error 3: <what>": what the reader makes of a record.
std::vector<std::string> ReadRecord(const std::vector<std::string>& pieces) {
    // The reader keeps partial lines between Add calls, so one reader must see every piece in
    // order.
    monitor::RecordReader reader;
    std::vector<std::string> items;
    // take drains every item Next has ready, and runs after each Add, so items come out as soon as
    // their line is whole.
    const auto take = [&] {
        while (auto item = reader.Next()) {
            if (const auto* start = std::get_if<monitor::RecordStart>(&*item)) {
                items.push_back("start " + std::to_string(start->baud));
            } else if (const auto* read = std::get_if<monitor::RecordedRead>(&*item)) {
                // Dropping the first 30 characters removes the time stamp and its space, leaving
                // only the bytes.
                items.push_back("read " + monitor::RecordLine(read->time, read->bytes).substr(30));
            } else {
                const auto& error = std::get<monitor::RecordError>(*item);
                // Error line numbers count from 1 over every line, the header, notes and blank
                // lines included.
                items.push_back("error " + std::to_string(error.line) + ": " + error.what);
            }
        }
    };
    for (const std::string& piece : pieces) {
        reader.Add(piece);
        take();
    }
    // End hands over a last line that has no newline, such as the final read in the first check.
    reader.End();
    take();
    return items;
}

TEST(RecordReader, ReadsWholeLinesInAnyPiecesAndStopsAtTheFirstBadOne) {
    const std::string header = "# relay-bus-monitor record, baud 19200\n";
    const std::string read = "2026-12-11T12:00:00.020+01:00 01 10";
    // The CRLF ending, the note and the blank line are all passed over; the last read, with no
    // newline, comes out at End.
    EXPECT_EQ(ReadRecord({header + read + "\r\n# note\n\n" + read}),
              (std::vector<std::string>{"start 19200", "read 01 10", "read 01 10"}));
    // The header and the read are split across pieces mid-word, yet each is read once its newline
    // arrives.
    EXPECT_EQ(ReadRecord({"# relay-bus-monitor rec", "ord, baud 9600", "\n2026-12-11T12:00:0",
                          "0.020+01:00 01 10\n"}),
              (std::vector<std::string>{"start 9600", "read 01 10"}));
    EXPECT_EQ(ReadRecord({header + read + "\n" + read + " 1\n" + read + "\n"}),
              (std::vector<std::string>{
                  "start 19200", "read 01 10",
                  "error 3: bytes must be two hex digits each, single spaces between"}));
    // A first line that is not a valid header is error 1, and nothing after it is read.
    EXPECT_EQ(ReadRecord({"# relay-bus-monitor record\n" + read}),
              (std::vector<std::string>{"error 1: not a record header"}));
    // A line of kMaxLine + 1 characters is refused as too long, and no read is made of it.
    EXPECT_EQ(
        ReadRecord({header + std::string(monitor::RecordReader::kMaxLine + 1, '0')}),
        (std::vector<std::string>{"start 19200", "error 2: a line longer than any record line"}));
}

} // namespace
