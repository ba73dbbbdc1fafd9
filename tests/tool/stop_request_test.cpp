// Closing the console window of a tool: Windows ends the process as soon as the control handler
// returns, so the handler holds it until the tool has written its last words.

#include "tool/stop_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#ifdef _WIN32
#include <windows.h>

namespace {

TEST(StopRequest, ClosingTheWindowWaitsForTheLastWords) {
    std::atomic<bool> last_words_written{false};
    std::atomic<bool> written_when_it_returned{false};
    int returned = 0;
    // Windows calls the handler on a thread of its own.
    std::thread windows([&] {
        returned = tool::HandleConsoleEvent(CTRL_CLOSE_EVENT);
        written_when_it_returned = last_words_written.load();
    });
    while (!tool::StopRequested()) {
        std::this_thread::yield();
    }
    last_words_written = true; // the main loop sees the request and prints its counts
    tool::Stopped();
    windows.join();
    EXPECT_EQ(returned, TRUE);
    EXPECT_TRUE(written_when_it_returned);
    EXPECT_EQ(tool::HandleConsoleEvent(CTRL_C_EVENT), TRUE); // at once, the flag stays set
    EXPECT_TRUE(tool::StopRequested());
}

} // namespace
#endif
