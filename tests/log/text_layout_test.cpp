// Rows break at spaces, inside a word only where the word is wider than the row, and the caret's
// x and the column under the pointer agree.

#include "log/text_layout.h"
#include "tests/log/fixed_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console_log::ColumnAtX;
using console_log::WrapRows;
using console_log::XOfColumn;

struct WrapCase {
    std::u16string text;
    double width;
    std::vector<std::size_t> starts;
};

// Widths (tests/log/fixed_metrics.h): letters 7, digits 6, space 3, CJK 12; a tab stop is 24.
TEST(TextLayout, RowsBreakAtSpacesAndInsideOnlyOverlongWords) {
    const std::vector<WrapCase> cases{
        {u"", 100, {0}},
        {u"01 02 03 ", 100, {0}},
        // "01 02" is 27 wide, its space hangs; "03" would reach 42
        {u"01 02 03 ", 30, {0, 6}},
        {u"01 02 03 04 05 ", 30, {0, 6, 12}},
        // a word wider than the row breaks at the last letter that fits
        {u"ABCDEFGHIJ", 30, {0, 4, 8}},
        {u"AB ABCDEFGHIJ", 30, {0, 3, 7, 11}},
        // spaces hang past the edge, however many
        {u"AB      CD", 20, {0, 8}},
        // a surrogate pair stays whole (each half never starts a row)
        {u"A\U0001F600\U0001F600\U0001F600", 20, {0, 3}},
        {u"汉字汉字", 30, {0, 2}},
        // a tab runs to the next stop and, like a space, may end a row
        {u"A\tB", 40, {0}},
        {u"A\tB", 30, {0, 2}},
        {u"AAAA\tBBB", 40, {0, 5}},
        // a row is never empty, even in a box narrower than one letter
        {u"AB", 3, {0, 1}},
    };
    const auto metrics = test_support::FixedMetrics();
    for (const auto& c : cases) {
        EXPECT_EQ(WrapRows(c.text, c.width, metrics), c.starts)
            << "width " << c.width << ", text of " << c.text.size() << " units";
    }
}

TEST(TextLayout, ColumnsAndXAgree) {
    const auto metrics = test_support::FixedMetrics();
    const std::u16string row = u"01 A\tB汉\U0001F600x";
    // Every column's x maps back to that column, from either side of the middle of a character.
    for (std::size_t column = 0; column <= row.size(); ++column) {
        if (column > 0 && row[column - 1] >= 0xD800 && row[column - 1] <= 0xDBFF) {
            continue; // inside the surrogate pair
        }
        const double x = XOfColumn(row, column, metrics);
        EXPECT_EQ(ColumnAtX(row, x + 0.4, metrics), column) << column;
        EXPECT_EQ(ColumnAtX(row, x - 0.4, metrics), column) << column;
    }
    EXPECT_DOUBLE_EQ(XOfColumn(row, 5, metrics), 24.0) << "a tab runs to its stop";
    EXPECT_EQ(ColumnAtX(row, -50, metrics), 0u);
    EXPECT_EQ(ColumnAtX(row, 1000, metrics), row.size());
}

TEST(TextLayout, ARowIsDrawnInRunsBetweenTabsWithControlCharactersAsPictures) {
    const auto metrics = test_support::FixedMetrics();
    const auto runs = console_log::RunsOf(u"A\rB\tC\x01\x7F\t\tD", metrics);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"A\u240DB");
    EXPECT_EQ(runs[0].x, 0);
    EXPECT_EQ(runs[1].text, u"C\u2401\u2421") << "DEL too";
    EXPECT_EQ(runs[1].x, 24) << "after the tab, at its stop";
    EXPECT_EQ(runs[1].column, 4u);
    EXPECT_EQ(runs[2].text, u"D");
    EXPECT_EQ(runs[2].x, 72) << "two tabs: two stops on";
}

} // namespace
