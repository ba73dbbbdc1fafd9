// Times as the tools print them: local time with its offset, and ISO 8601 read back.

#include "tests/fakes/fake_tool.h"
#include "tool/wall_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case is printed both ways and then parsed back. The first field counts microseconds since
// the epoch and the second is the offset in minutes. For example, {-1000, -330} is one millisecond
// before the epoch, shifted by -5:30, so it prints as 18:29:59.999 on the day before.
TEST(WallTime, ShowsLocalTimeWithItsOffsetAndReadsItBack) {
    struct Case {
        tool::WallTime time;
        std::string iso;
        std::string clock;
    };
    // WallAt counts milliseconds after the fake start, so 86'399'999 is one day less one
    // millisecond and noon becomes 11:59:59.999 the next day.
    const std::vector<Case> cases{
        {fakes::WallAt(0), "2026-12-11T12:00:00.000+01:00", "12:00:00.000"},
        {fakes::WallAt(86'399'999), "2026-12-12T11:59:59.999+01:00", "11:59:59.999"},
        {{0, 0}, "1970-01-01T00:00:00.000+00:00", "00:00:00.000"},
        {{-1000, -330}, "1969-12-31T18:29:59.999-05:30", "18:29:59.999"},
        {{951'782'400'000'000, 9 * 60}, "2000-02-29T09:00:00.000+09:00", "09:00:00.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tool::IsoText(c.time), c.iso);
        EXPECT_EQ(tool::ClockText(c.time), c.clock);
        EXPECT_EQ(tool::ParseIsoText(c.iso), c.time) << c.iso;
    }
}

TEST(WallTime, ReadsOtherFractionsAndUtcAndRefusesWhatIsNoTime) {
    // Z reads as offset 0. A fraction of one to six digits is scaled to microseconds, so .5 adds
    // 500'000 and .000001 adds 1.
    EXPECT_EQ(tool::ParseIsoText("2026-12-11T11:00:00Z"), (tool::WallTime{fakes::kStartUs, 0}));
    EXPECT_EQ(tool::ParseIsoText("2026-12-11T12:00:00.5+01:00"),
              (tool::WallTime{fakes::kStartUs + 500'000, 60}));
    EXPECT_EQ(tool::ParseIsoText("2026-12-11T12:00:00.000001+01:00"),
              (tool::WallTime{fakes::kStartUs + 1, 60}));
    // Refused: a date alone, a missing offset, an impossible date or time, a space for T, an empty
    // or seven-digit fraction, an offset without its colon, trailing text, a signed year and a
    // 24-hour offset.
    for (const char* bad :
         {"", "2026-12-11", "2026-12-11T12:00:00", "2026-02-30T12:00:00Z", "2026-12-11T24:00:00Z",
          "2026-12-11T12:60:00Z", "2026-12-11 12:00:00Z", "2026-12-11T12:00:00.+01:00",
          "2026-12-11T12:00:00.0000001Z", "2026-12-11T12:00:00+0100", "2026-12-11T12:00:00Z ",
          "+026-12-11T12:00:00Z", "2026-12-11T12:00:00+24:00"}) {
        EXPECT_FALSE(tool::ParseIsoText(bad)) << bad;
    }
}

} // namespace
