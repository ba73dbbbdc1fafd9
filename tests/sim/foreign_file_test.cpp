// The frames relay-bus-sim makes of a --foreign file.

#include "sim/foreign_file.h"

#include "tests/fakes/hex_bytes.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using fakes::Hex;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Matches one frame read from the file by its time in milliseconds and its bytes, check included.
MATCHER_P2(IsFrame, ms, bytes, "") {
    return arg.at == milliseconds(ms) && arg.bytes == bytes;
}

class ForeignFileTest : public ::testing::Test {
  protected:
    // The std::ofstream temporary is destroyed at the end of the statement, which closes the file
    // before its path is returned.
    std::string Write(const std::string& text) {
        std::ofstream(path) << text;
        return path;
    }

    test_support::TempFolder folder{"sim_foreign"};
    const std::string path = (folder.path() / "foreign.txt").string();
};

// In the file's order, whatever the times; the CRC appended low byte first.
TEST_F(ForeignFileTest, ReadsEachFrameWithItsCrcAppended) {
    // The file mixes a comment line, a blank line, a whitespace-only line, a trailing comment, hex
    // digits run together in any case, a CRLF ending and a tab after the time. Frames keep file
    // order (500, 20, 86400000), and the upper bound 86400000 is accepted.
    const auto read = sim::ReadForeignFile(Write("# another console\n"
                                                 "\n"
                                                 "500 01 10 00 1F 00 03 06 FF FF 00 05 00 C9\n"
                                                 "  \t\n"
                                                 "  20 01fddf0401 00c9   # set input, any case\r\n"
                                                 "86400000\t01 FD DF 04 01 00 C9"));
    EXPECT_THAT(read.errors, IsEmpty());
    EXPECT_THAT(read.frames,
                ElementsAre(IsFrame(500, Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69")),
                            IsFrame(20, Hex("01 FD DF 04 01 00 C9 1B 58")),
                            IsFrame(86400000, Hex("01 FD DF 04 01 00 C9 1B 58"))));
}

TEST_F(ForeignFileTest, RefusesEachBadLineWithItsNumber) {
    // The time 0 followed by 255 bytes is one more than the 254 a frame may hold before its CRC.
    std::string too_long = "0";
    for (int i = 0; i < 255; ++i) {
        too_long += " 01";
    }
    const auto read = sim::ReadForeignFile(Write("100 01 10\n"
                                                 "FF 10 00\n"
                                                 "\n"
                                                 "100\n"
                                                 "-1 01\n"
                                                 "86400001 01\n"
                                                 "1.5 01\n"
                                                 "100 0G\n"
                                                 "100 011\n"
                                                 "100 01 x\n" +
                                                 too_long + "\n"));
    // The first line is valid, yet no frames come back because any error refuses the whole file.
    // The blank third line is skipped without an error.
    EXPECT_THAT(read.frames, IsEmpty()) << "none of a file with errors";
    // Each message starts with the path and the file's line number, then the offending token in
    // quotes; a lone "x" is reported as an odd number of hex digits.
    EXPECT_THAT(
        read.errors,
        ElementsAre(path + ":2: \"FF\": expected milliseconds 0-86400000, then the frame's bytes "
                           "in hex",
                    path + ":4: no bytes after the time",
                    path + ":5: \"-1\": expected milliseconds 0-86400000, then the frame's bytes "
                           "in hex",
                    path + ":6: \"86400001\": expected milliseconds 0-86400000, then the frame's "
                           "bytes in hex",
                    path + ":7: \"1.5\": expected milliseconds 0-86400000, then the frame's bytes "
                           "in hex",
                    path + ":8: \"0G\": not hex bytes",
                    path + ":9: \"011\": an odd number of hex digits",
                    path + ":10: \"x\": an odd number of hex digits",
                    path + ":11: 255 bytes, more than a frame holds (254 before its CRC)"));
}

TEST_F(ForeignFileTest, AFileThatCannotBeReadIsAnError) {
    // Nothing has been written to path in this test, so reading it fails with a single error
    // naming the path.
    const auto read = sim::ReadForeignFile(path);
    EXPECT_THAT(read.errors, ElementsAre(path + ": cannot be read"));
}

} // namespace
