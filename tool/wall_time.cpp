/*
 * Formats and parses WallTime values. LocalOf shifts the UTC microseconds by the stored offset and
 * splits them into a calendar date and a time of day, which ClockText and IsoText print to the
 * millisecond. ParseIsoText reads that form back field by field through Digits and Expect, which
 * advance one shared cursor. It then checks ranges and the calendar date, and subtracts the offset
 * to recover UTC. Microseconds beyond the millisecond survive a parse but are dropped when
 * printed.
 */
#include "tool/wall_time.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tool {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kUsPerMinute = 60 * kUsPerSecond;
constexpr std::int64_t kUsPerDay = std::int64_t{24} * 60 * kUsPerMinute;

// Local date and time of day (microseconds) of a wall time.
struct Local {
    std::chrono::year_month_day date;
    std::int64_t time_of_day_us;
};

Local LocalOf(const WallTime& time) {
    const std::int64_t local = time.unix_us + time.utc_offset_minutes * kUsPerMinute;
    std::int64_t day = local / kUsPerDay;
    std::int64_t rest = local % kUsPerDay;
    // Division truncates toward zero, so times before the epoch need this step: local = -1 gives
    // day 0 and rest -1, corrected to day -1 and rest kUsPerDay - 1, that is 23:59:59.999999 on
    // 1969-12-31.
    if (rest < 0) {
        rest += kUsPerDay;
        --day;
    }
    return {std::chrono::year_month_day{sys_days{days{day}}}, rest};
}

std::string TimeOfDay(std::int64_t us) {
    // Truncates to milliseconds: 52 023 512 345 us gives hours 14, minutes 27, seconds 3 and 512
    // ms, printed "14:27:03.512".
    const std::int64_t ms = us / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3'600'000),
                  static_cast<int>(ms / 60'000 % 60), static_cast<int>(ms / 1000 % 60),
                  static_cast<int>(ms % 1000));
    return text;
}

// Reads exactly `digits` decimal digits at `at`, moving past them.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t digits) {
    if (at + digits > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    const char* first = text.data() + at;
    const auto [end, ec] = std::from_chars(first, first + digits, value);
    // A sign is refused explicitly, and the parse must end after exactly `digits` characters, so
    // "-1" or "1a" fails a two-digit field.
    if (ec != std::errc() || end != first + digits || first[0] == '-' || first[0] == '+') {
        return std::nullopt;
    }
    at += digits;
    return value;
}

bool Expect(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) {
        return false;
    }
    ++at;
    return true;
}

} // namespace

std::string ClockText(const WallTime& time) {
    return TimeOfDay(LocalOf(time).time_of_day_us);
}

std::string IsoText(const WallTime& time) {
    const Local local = LocalOf(time);
    const int offset = time.utc_offset_minutes;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(local.date.year()),
                  static_cast<unsigned>(local.date.month()),
                  static_cast<unsigned>(local.date.day()));
    const int minutes = std::abs(offset) % (24 * 60); // offsets stay within a day
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return std::string(date) + "T" + TimeOfDay(local.time_of_day_us) + zone;
}

std::optional<WallTime> ParseIsoText(std::string_view text) {
    std::size_t at = 0;
    // Every field is read before any is checked. A failed read leaves the cursor in place, and the
    // single check below rejects the text if any one of them failed.
    const auto year = Digits(text, at, 4);
    const bool dash1 = Expect(text, at, '-');
    const auto month = Digits(text, at, 2);
    const bool dash2 = Expect(text, at, '-');
    const auto day = Digits(text, at, 2);
    const bool t = Expect(text, at, 'T');
    const auto hour = Digits(text, at, 2);
    const bool colon1 = Expect(text, at, ':');
    const auto minute = Digits(text, at, 2);
    const bool colon2 = Expect(text, at, ':');
    const auto second = Digits(text, at, 2);
    if (!year || !month || !day || !hour || !minute || !second || !dash1 || !dash2 || !t ||
        !colon1 || !colon2 || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{*year},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // Catches what the digit checks let through, such as month 13, day 0 or February 30.
    if (!date.ok()) {
        return std::nullopt;
    }
    std::int64_t fraction_us = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::int64_t scale = kUsPerSecond;
        std::size_t digits = 0;
        // Each digit takes a tenth of the previous scale: ".5" gives 500000 us and ".512" gives
        // 512000 us. A seventh digit would fall below one microsecond and is refused.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (++digits > 6) {
                return std::nullopt;
            }
            scale /= 10;
            fraction_us += (text[at++] - '0') * scale;
        }
        if (digits == 0) {
            return std::nullopt;
        }
    }
    int offset = 0;
    if (Expect(text, at, 'Z')) {
        offset = 0;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at++] == '-' ? -1 : 1;
        const auto hours = Digits(text, at, 2);
        const bool colon = Expect(text, at, ':');
        const auto minutes = Digits(text, at, 2);
        if (!hours || !colon || !minutes || *hours > 23 || *minutes > 59) {
            return std::nullopt;
        }
        // "-05:30" gives -330.
        offset = sign * (*hours * 60 + *minutes);
    } else {
        return std::nullopt;
    }
    // Trailing characters after the zone reject the whole text.
    if (at != text.size()) {
        return std::nullopt;
    }
    // Days since the epoch, from sys_days, times kUsPerDay, plus the time of day and the fraction.
    const std::int64_t local_us =
        static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * kUsPerDay +
        ((*hour * 60 + *minute) * 60 + *second) * kUsPerSecond + fraction_us;
    // Local time minus the offset is UTC: 12:00+01:00 is stored as 11:00 UTC with offset 60.
    return WallTime{local_us - offset * kUsPerMinute, offset};
}

} // namespace tool
