#pragma once
// A font with round advances, for tests of rows and hit testing: letters 7 pixels, digits 6, a
// space 3, CJK 12; rows 14 pixels apart, so a tab stop (eight spaces) is 24.

#include "log/text_layout.h"

namespace test_support {

inline console_log::Metrics FixedMetrics() {
    return console_log::Metrics(
        [](char32_t c) -> double {
            if (c == U' ') {
                return 3;
            }
            if (c >= U'0' && c <= U'9') {
                return 6;
            }
            return c >= 0x2E80 && c < 0x10000 ? 12 : 7;
        },
        14);
}

} // namespace test_support
