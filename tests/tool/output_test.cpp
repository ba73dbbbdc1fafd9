// A tool's output: the status line on standard error only on a terminal, drawn over in place
// within its width and out of the way of every line written to that terminal; a line that
// cannot be written is remembered.

#include "tool/output.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace {

class FakeStream final : public tool::Stream {
  public:
    explicit FakeStream(bool terminal, std::size_t columns = 0)
        : terminal_(terminal), columns_(columns) {}
    bool Write(std::string_view text) override {
        if (full) {
            return false;
        }
        written += text;
        return true;
    }
    bool IsTerminal() const override { return terminal_; }
    std::size_t Columns() const override { return columns_; }
    std::string written;
    bool full = false;

  private:
    bool terminal_;
    std::size_t columns_;
};

TEST(StreamOutput, LiveCountsGoToATerminalOnlyAndMakeWayForLines) {
    FakeStream out(true);
    FakeStream err(true);
    tool::StreamOutput output(out, err, "\n");
    output.Status("@1 2 req");
    output.Status("@1 2 req"); // unchanged: not drawn again
    output.Status("@1 3 req 1 ans");
    output.Status("@1 3 req");
    output.Line("a frame");
    output.Error("a message");
    EXPECT_EQ(err.written, "\r@1 2 req"
                           "\r@1 3 req 1 ans"
                           "\r@1 3 req      "
                           "\r        \r"
                           "a message\n");
    EXPECT_EQ(out.written, "a frame\n");

    FakeStream piped_out(false);
    FakeStream piped_err(false);
    tool::StreamOutput piped(piped_out, piped_err, "\r\n");
    piped.Status("@1 2 req");
    piped.Line("a frame");
    piped.Error("a message");
    EXPECT_EQ(piped_err.written, "a message\r\n");
    EXPECT_EQ(piped_out.written, "a frame\r\n");
}

// Taking the line away leaves the cursor at the start of the row, where the next line begins;
// a line of wide characters is drawn over by the columns it took.
TEST(StreamOutput, AStatusLineTakenAwayLeavesTheRowEmpty) {
    FakeStream out(true);
    FakeStream err(true, 80);
    tool::StreamOutput output(out, err, "\n");
    output.Status("\xE5\x8E\xA8\xE6\x88\xBF 1/3"); // 厨房 1/3: eight columns
    output.Status("2/3");
    output.Status("");
    EXPECT_EQ(err.written, "\r\xE5\x8E\xA8\xE6\x88\xBF 1/3"
                           "\r2/3     "
                           "\r   \r");
}

// A character in the last column would push the cursor onto the next row, out of reach of the
// carriage return that redraws the line.
TEST(StreamOutput, TheStatusLineStaysShortOfTheTerminalsLastColumn) {
    FakeStream out(true);
    FakeStream narrow(true, 20);
    tool::StreamOutput output(out, narrow, "\n");
    EXPECT_EQ(output.StatusWidth(), 19u);
    output.Status("@1 9 req 9 ans 0 unanswered 0 CRC");
    EXPECT_EQ(narrow.written, "\r@1 9 req 9 ans 0 un");

    FakeStream unknown_width(true);
    EXPECT_EQ(tool::StreamOutput(out, unknown_width, "\n").StatusWidth(), 79u);
    FakeStream piped(false, 200);
    EXPECT_EQ(tool::StreamOutput(out, piped, "\n").StatusWidth(), 0u);
}

TEST(StreamOutput, ALineThatCannotBeWrittenIsRemembered) {
    FakeStream out(false);
    FakeStream err(false);
    tool::StreamOutput output(out, err, "\n");
    output.Line("heard");
    err.full = true;
    output.Error("a message nobody sees");
    EXPECT_FALSE(output.Failed());
    out.full = true;
    output.Line("lost");
    EXPECT_TRUE(output.Failed());
    out.full = false;
    output.Line("heard again");
    EXPECT_TRUE(output.Failed()); // the output is incomplete for good
    EXPECT_EQ(out.written, "heard\nheard again\n");
}

#ifndef _WIN32
// The process's own standard output, pointed at /dev/full for the length of one write.
TEST(StandardOutput, SaysWhenAWriteDoesNotReachTheFile) {
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(full, STDOUT_FILENO);
    close(full);
    const bool written = tool::StandardOutput().Write("a frame\n");
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::clearerr(stdout);
    EXPECT_FALSE(written);
    EXPECT_TRUE(tool::StandardOutput().Write(""));
}
#endif

} // namespace
