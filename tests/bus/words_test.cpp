// The words for values the console never sends but another program on the bus might: unknown
// indices, codes and operations are named as such, never dropped or guessed.

#include "bus/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using bus::Command;
using bus::Head;

TEST(Words, NameWhatIsUnknownAsSuch) {
    struct Case {
        // Each message is paired with the exact text Words must return for it.
        bus::Message message;
        std::string words;
    };
    // An unknown index, code or operation keeps its number and is tagged "(unknown)". A payload
    // byte on a command that takes none is shown in hex. A read starting at 0xFFFF names its last
    // register as 0x10000 rather than wrapping, and a count of 0 shows only the start register.
    const std::vector<Case> cases{
        {Command{1, Head::Relay, 0x03, {7}}, "set baud index 7 (unknown) (module)"},
        {Command{1, Head::Relay, 0x04, {3}}, "set input: index 3 (unknown)"},
        {Command{1, Head::Switch, 0x03, {4}}, "Set baud 115200 (switch)"},
        {Command{1, Head::Switch, 0x06, {2}}, "setup mode 0x02 (unknown)"},
        {Command{1, Head::Switch, 0x04, {5}}, "Clear Settings (payload 0x05)"},
        {Command{1, Head::Switch, 0x05, {0}}, "Read Settings (payload 0x00)"},
        {bus::RegisterWrite{1, 0x0190, {0x0209, 0, 0, 0x00C9}}, "scene 2 operation 9 (unknown)"},
        {bus::RegisterWrite{1, 0x001F, {0xFFFF, 0x0001, 0x00CA}},
         "write registers 0x001F-0x0021 (3): 0xFFFF 0x0001 0x00CA"},
        {bus::RegisterWrite{0, 0x0007, {3, 2}}, "write registers 0x0007-0x0008 (2): 0x0003 0x0002"},
        {bus::SingleWrite{1, 0x05, 0x0001, 0x0000}, "write coil 0x0001: off"},
        {bus::SingleWrite{1, 0x05, 0x0001, 0x1234},
         "write coil 0x0001: 0x1234 (neither on nor off)"},
        {bus::ReadRequest{1, 0x03, 0xFFFF, 2}, "read holding registers 0xFFFF-0x10000 (2)"},
        {bus::ReadRequest{1, 0x01, 0x0010, 0}, "read coils 0x0010 (0)"},
        {Command{1, Head::Switch, 0x02, {50, 50, 1, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         "Write Settings: key 1 -> module 50 channel 50, key 2 -> module 1, disabled, "
         "key 3 -> scene 16, key 4 -> disabled, "
         "key 5 -> disabled, key 6 -> disabled, "
         "key 7 -> disabled, key 8 -> disabled"},
    };
    // EXPECT rather than ASSERT, so every mismatching case is reported in one run.
    for (const Case& c : cases) {
        EXPECT_EQ(bus::Words(c.message), c.words);
    }
}

// Bit 0 stands for channel 1 and bit 15 for channel 16. For example, 0x800F sets bits 0 to 3 and
// bit 15, giving "1-4 16". A run of two, as in 0x0003, stays "1 2", and no bits set gives "none".
TEST(Words, ChannelListsShowRunsOfThreeOrMoreAsRanges) {
    EXPECT_EQ(bus::ChannelList(0x0000), "none");
    EXPECT_EQ(bus::ChannelList(0x0005), "1 3");
    EXPECT_EQ(bus::ChannelList(0x0003), "1 2");
    EXPECT_EQ(bus::ChannelList(0x800F), "1-4 16");
    EXPECT_EQ(bus::ChannelList(0xFFFF), "1-16");
    EXPECT_EQ(bus::ChannelList(0xE007), "1-3 14-16");
}

} // namespace
