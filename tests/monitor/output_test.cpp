// The live counts on standard error: only on a terminal, drawn over in place, and out of the way
// of every line written to that terminal.

#include "monitor/output.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class FakeStream final : public monitor::Stream {
  public:
    explicit FakeStream(bool terminal) : terminal_(terminal) {}
    void Write(std::string_view text) override { written += text; }
    bool IsTerminal() const override { return terminal_; }
    std::string written;

  private:
    bool terminal_;
};

TEST(StreamOutput, LiveCountsGoToATerminalOnlyAndMakeWayForLines) {
    FakeStream out(true);
    FakeStream err(true);
    monitor::StreamOutput output(out, err, "\n");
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
    monitor::StreamOutput piped(piped_out, piped_err, "\r\n");
    piped.Status("@1 2 req");
    piped.Line("a frame");
    piped.Error("a message");
    EXPECT_EQ(piped_err.written, "a message\r\n");
    EXPECT_EQ(piped_out.written, "a frame\r\n");
}

} // namespace
