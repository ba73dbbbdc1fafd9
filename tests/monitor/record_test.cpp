// The record format and its times: what is written reads back the same, and what is not a
// record line is refused with the reason.

#include "monitor/record.h"
#include "monitor/wall_time.h"
#include "tests/fakes/hex_bytes.h"
#include "tests/monitor/fake_system.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using fakes::Hex;
using monitor::WallTime;

TEST(WallTime, ShowsLocalTimeWithItsOffsetAndReadsItBack) {
    struct Case {
        WallTime time;
        std::string iso;
        std::string clock;
    };
    const std::vector<Case> cases{
        {monitor_test::At(0), "2026-12-11T12:00:00.000+01:00", "12:00:00.000"},
        {monitor_test::At(86'399'999), "2026-12-12T11:59:59.999+01:00", "11:59:59.999"},
        {{0, 0}, "1970-01-01T00:00:00.000+00:00", "00:00:00.000"},
        {{-1000, -330}, "1969-12-31T18:29:59.999-05:30", "18:29:59.999"},
        {{951'782'400'000'000, 9 * 60}, "2000-02-29T09:00:00.000+09:00", "09:00:00.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(monitor::IsoText(c.time), c.iso);
        EXPECT_EQ(monitor::ClockText(c.time), c.clock);
        EXPECT_EQ(monitor::ParseIsoText(c.iso), c.time) << c.iso;
    }
}

TEST(WallTime, ReadsOtherFractionsAndUtcAndRefusesWhatIsNoTime) {
    EXPECT_EQ(monitor::ParseIsoText("2026-12-11T11:00:00Z"), (WallTime{monitor_test::kStartUs, 0}));
    EXPECT_EQ(monitor::ParseIsoText("2026-12-11T12:00:00.5+01:00"),
              (WallTime{monitor_test::kStartUs + 500'000, 60}));
    EXPECT_EQ(monitor::ParseIsoText("2026-12-11T12:00:00.000001+01:00"),
              (WallTime{monitor_test::kStartUs + 1, 60}));
    for (const char* bad :
         {"", "2026-12-11", "2026-12-11T12:00:00", "2026-02-30T12:00:00Z", "2026-12-11T24:00:00Z",
          "2026-12-11T12:60:00Z", "2026-12-11 12:00:00Z", "2026-12-11T12:00:00.+01:00",
          "2026-12-11T12:00:00.0000001Z", "2026-12-11T12:00:00+0100", "2026-12-11T12:00:00Z ",
          "+026-12-11T12:00:00Z", "2026-12-11T12:00:00+24:00"}) {
        EXPECT_FALSE(monitor::ParseIsoText(bad)) << bad;
    }
}

TEST(Record, LinesReadBackAsTheReadsTheyRecord) {
    EXPECT_EQ(monitor::RecordHeader(9600), "# relay-bus-monitor record, baud 9600");
    EXPECT_EQ(monitor::ParseRecordHeader("# relay-bus-monitor record, baud 115200\r"), 115200u);
    const monitor::RecordedRead read{monitor_test::At(20), Hex("01 10 00 1F 00 03 B1 CE")};
    const std::string line = monitor::RecordLine(read.time, read.bytes);
    EXPECT_EQ(line, "2026-12-11T12:00:00.020+01:00 01 10 00 1F 00 03 B1 CE");
    EXPECT_EQ(std::get<monitor::RecordedRead>(monitor::ParseRecordLine(line)), read);
    EXPECT_EQ(std::get<monitor::RecordedRead>(monitor::ParseRecordLine(line + "\r")), read);
    EXPECT_EQ(std::get<monitor::RecordedRead>(monitor::ParseRecordLine(
                  "2026-12-11T12:00:00.020+01:00 01 10 00 1f 00 03 b1 ce")),
              read);
    EXPECT_TRUE(std::holds_alternative<monitor::NoRead>(monitor::ParseRecordLine("")));
    EXPECT_TRUE(std::holds_alternative<monitor::NoRead>(monitor::ParseRecordLine("# a note")));
}

TEST(Record, RefusesWhatIsNoRecordLine) {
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
    for (const char* bad :
         {"# relay-bus-monitor record", "# relay-bus-monitor record, baud",
          "# relay-bus-monitor record, baud 0", "# relay-bus-monitor record, baud 96x",
          "relay-bus-monitor record, baud 9600"}) {
        EXPECT_FALSE(monitor::ParseRecordHeader(bad)) << bad;
    }
}

} // namespace
