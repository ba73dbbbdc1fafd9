// The states kept across restarts: written whole or not at all, read back as written, and a
// damaged line costs only its own module.

#include "gateway/state_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

using gateway::KeptStates;

using Kept = std::map<int, KeptStates>;

// The states as pairs, which compare.
std::map<int, std::pair<int, int>> Pairs(const Kept& kept) {
    std::map<int, std::pair<int, int>> pairs;
    for (const auto& [address, states] : kept) {
        pairs[address] = {states.states, states.known};
    }
    return pairs;
}

std::string Text(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(StateFile, ReadsBackWhatWasWritten) {
    const test_support::TempFolder folder("gateway_state");
    // The file sits two folders below the temporary folder, and neither folder exists yet, so the
    // write has to create them before it can succeed.
    const auto path = folder.path() / "not" / "yet" / "line.states";
    const Kept kept{{12, {0x0000, 0x0000}},
                    {1, {0x0005, 0x000F}},
                    {247, {0xFFFF, 0xFFFF}},
                    {3, {0x8001, 0x8000}}};
    ASSERT_TRUE(gateway::WriteStateFile(path, kept));
    // The expected text shows the layout. Lines are sorted by ascending address (1, 3, 12, 247),
    // not in the order they were given. The address is in decimal, and each of the two values is
    // four lower-case hex digits, so 0x000F is written as "000f".
    EXPECT_EQ(Text(path), "1 0005 000f\n3 8001 8000\n12 0000 0000\n247 ffff ffff\n");
    EXPECT_EQ(Pairs(gateway::ReadStateFile(path)), Pairs(kept));

    // Written again: the new states replace the file, and nothing else is left in its folder.
    ASSERT_TRUE(gateway::WriteStateFile(path, {{2, {0x0001, 0x0003}}}));
    EXPECT_EQ(Pairs(gateway::ReadStateFile(path)), Pairs({{2, {0x0001, 0x0003}}}));
    // Exactly one entry is left in the folder. The rewrite leaves no second or temporary file
    // beside the state file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(StateFile, SkipsDamagedLines) {
    const test_support::TempFolder folder("gateway_state");
    const auto path = folder.path() / "line.states";
    // Each damaged line is written between good ones, so the test shows that a bad line drops only
    // itself.
    std::ofstream(path) << "1 0005 000f\n"
                           "garbage\n"
                           "\n"
                           "2 0001\n"        // cut short
                           "3 1ffff 0001\n"  // beyond sixteen channels
                           "4 0001 10000\n"  // likewise
                           "5 zz 0001\n"     // no number
                           "x 0001 0001\n"   // no address
                           "6 00ff 00f0\r\n" // written on Windows
                           "7 8000 8";       // the last line, without its end
    // Only addresses 1, 6 and 7 come back. For 6, the trailing CR is dropped before parsing. For
    // 7, the last line has no newline, and its short "8" still reads as 0x0008. Every other line
    // is skipped.
    const Kept expected{{1, {0x0005, 0x000F}}, {6, {0x00FF, 0x00F0}}, {7, {0x8000, 0x0008}}};
    EXPECT_EQ(Pairs(gateway::ReadStateFile(path)), Pairs(expected));
}

TEST(StateFile, NoneYetIsNoStates) {
    const test_support::TempFolder folder("gateway_state");
    // A missing file reads as an empty map, not as an error.
    EXPECT_TRUE(gateway::ReadStateFile(folder.path() / "line.states").empty());
}

TEST(StateFile, AFileThatCannotBeWrittenSaysSo) {
    const test_support::TempFolder folder("gateway_state");
    // A plain file is created where a folder is needed, so the writer cannot create the folder and
    // must return false.
    std::ofstream(folder.path() / "a file") << "x";
    EXPECT_FALSE(
        gateway::WriteStateFile(folder.path() / "a file" / "line.states", {{1, {0x0001, 0x0001}}}));
}

TEST(StateFile, ThePathFollowsTheStateFolders) {
    using test_support::ScopedEnv;
    // The cases show the order of the environment variables. STATE_DIRECTORY is used when it is
    // set and not empty, and the file goes straight into it. After that comes XDG_STATE_HOME, then
    // HOME plus ".local/state". Both of these get a "relay-gateway" subfolder. An empty variable
    // counts the same as an unset one.
    const struct {
        std::optional<std::string> state_directory;
        std::optional<std::string> xdg_state_home;
        std::optional<std::string> home;
        const char* path;
    } cases[] = {
        {"/var/lib/relay-gateway", "/x", "/home/u", "/var/lib/relay-gateway/site.states"},
        {std::nullopt, "/x/state", "/home/u", "/x/state/relay-gateway/site.states"},
        {"", "/x/state", "/home/u", "/x/state/relay-gateway/site.states"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/state/relay-gateway/site.states"},
        {std::nullopt, "", "/home/u", "/home/u/.local/state/relay-gateway/site.states"},
    };
    for (const auto& c : cases) {
        // Each ScopedEnv lives for one pass of the loop only. A nullopt value stands for a
        // variable that is not set.
        const ScopedEnv state("STATE_DIRECTORY", c.state_directory);
        const ScopedEnv xdg("XDG_STATE_HOME", c.xdg_state_home);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(gateway::StateFilePath("site"), c.path);
    }
}

} // namespace
