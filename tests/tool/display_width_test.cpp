// Columns on a terminal: what lines up a table whose labels are not ASCII.

#include "tool/display_width.h"
#include "tool/padding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DisplayWidth, CountsColumnsNotBytes) {
    const struct {
        const char* text;
        std::size_t columns;
    } cases[] = {
        {"", 0},
        {"kitchen", 7},
        {"K\xC3\xBC"
         "che",
         5}, // Küche, ü precomposed
        {"Ku\xCC\x88"
         "che",
         5},                             // Küche, u and a combining diaeresis
        {"\xE5\x8E\xA8\xE6\x88\xBF", 4}, // 厨房: two wide characters
        {"\xEF\xBC\xA1", 2},             // a fullwidth A
        {"a\xE2\x80\x8B"
         "b",
         2}, // a zero-width space between
        {"\xFF"
         "a",
         2},                     // a byte that starts no character: one column
        {"\xE5\x8E", 2},         // a character cut short: a column per byte
        {"\xC0\x80", 2},         // an overlong form of U+0000
        {"\xED\xA0\x80", 3},     // a surrogate
        {"\xF5\x80\x80\x80", 4}, // past Unicode
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tool::DisplayWidth(c.text), c.columns) << c.text;
    }
}

TEST(DisplayWidth, CutsAndPadsByColumns) {
    const std::string kitchen = "\xE5\x8E\xA8\xE6\x88\xBF"; // 厨房
    EXPECT_EQ(tool::CutToWidth(kitchen, 3), "\xE5\x8E\xA8");
    EXPECT_EQ(tool::CutToWidth(kitchen, 4), kitchen);
    EXPECT_EQ(tool::CutToWidth("Ku\xCC\x88"
                               "che",
                               2),
              "Ku\xCC\x88");
    EXPECT_EQ(tool::PadRight(kitchen, 6), kitchen + "  ");
    EXPECT_EQ(tool::PadLeft("K\xC3\xBC"
                            "che",
                            7),
              "  K\xC3\xBC"
              "che");
}

} // namespace
