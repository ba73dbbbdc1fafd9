// The README's sample of the monitor's output is what the monitor prints: the times and bytes
// its lines show, fed back as reads, give those lines again, counts included.

#include "monitor/listener.h"
#include "tests/fakes/fake_tool.h"
#include "tests/fakes/hex_bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// The first code block under "### What it shows".
std::vector<std::string> ReadmeSample() {
    std::ifstream readme(README_PATH);
    std::vector<std::string> block;
    bool in_section = false;
    bool in_block = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("#")) {
            in_section = line == "### What it shows";
        } else if (in_section && line == "```") {
            if (in_block) {
                break;
            }
            in_block = true;
        } else if (in_block) {
            block.push_back(line);
        }
    }
    return block;
}

TEST(ReadmeMonitor, TheSampleOutputIsWhatTheMonitorPrintsForItsReads) {
    const std::vector<std::string> sample = ReadmeSample();
    ASSERT_FALSE(sample.empty());
    // "12:00:00.020     +20 ms  @1   answer     ... | 01 10 00 1F | CRC good"
    static const std::regex frame_line(
        R"(^([0-9]{2}):([0-9]{2}):([0-9]{2})\.([0-9]{3}) .* \| ([0-9A-F ]+) \| [^|]*$)");
    fakes::CapturedOutput output;
    monitor::Listener listener({9600, false}, output);
    tool::Instant last;
    for (const std::string& line : sample) {
        std::smatch m;
        if (!std::regex_match(line, m, frame_line)) {
            continue;
        }
        const std::int64_t ms =
            ((std::stoll(m[1]) * 60 + std::stoll(m[2])) * 60 + std::stoll(m[3])) * 1000 +
            std::stoll(m[4]);
        last = {std::chrono::milliseconds(ms), {ms * 1000, 0}};
        listener.Read(last, fakes::Hex(m[5].str()));
    }
    listener.Finish(last);
    EXPECT_EQ(output.lines, sample);
}

} // namespace
