/*
 * Tests the switch page's buttons through SwitchConfigurator. Each button is called through a
 * member pointer on a fresh SwitchPage, and each must make exactly one write to the fake pcomm,
 * compared byte for byte with a known frame. The other tests show four things: the address, baud
 * and key-row selections are read when the button is clicked; the write goes to whatever PortId
 * holds; the baud byte is the rate's list index; and an empty address list stops every button
 * before the port is touched.
 */
#include "switch/switch_commands.h"

#include "tests/fakes/hex_bytes.h"
#include "tests/switch/switch_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using fakes::Hex;
using switch_test::SwitchPage;
using ::testing::IsEmpty;
using Button = void (wall_switch::SwitchConfigurator::*)();

// Every button once, for the tests that loop over all of them rather than over worked frames.
const struct {
    const char* name;
    Button click;
} kButtons[] = {
    {"Enter Settings", &wall_switch::SwitchConfigurator::EnterSettings},
    {"Read Settings", &wall_switch::SwitchConfigurator::ReadSettings},
    {"Clear Settings", &wall_switch::SwitchConfigurator::ClearSettings},
    {"Set ID", &wall_switch::SwitchConfigurator::SetId},
    {"Set baud", &wall_switch::SwitchConfigurator::SetBaud},
    {"Write Settings", &wall_switch::SwitchConfigurator::WriteSettings},
    {"Exit Setup", &wall_switch::SwitchConfigurator::ExitSetup},
};

// A fresh page per case keeps writes and selections from leaking between cases; key 1's indices
// default to 0, which is the start-up "scene" / "Disabled" row.
TEST(SwitchCommands, WorkedFrames) {
    const struct {
        const char* what;
        Button click;
        const char* address;
        std::vector<std::uint8_t> bytes;
        int key1_module = 0;
        int key1_channel = 0;
    } cases[] = {
        {"Enter Settings", &wall_switch::SwitchConfigurator::EnterSettings, "1",
         Hex("01 FE EF 06 01 00 C9 5A D7")},
        {"Read Settings", &wall_switch::SwitchConfigurator::ReadSettings, "1",
         Hex("01 FE EF 05 01 00 C9 5A 93")},
        {"Clear Settings", &wall_switch::SwitchConfigurator::ClearSettings, "1",
         Hex("01 FE EF 04 00 00 C9 0A AF")},
        {"Set ID 5", &wall_switch::SwitchConfigurator::SetId, "5",
         Hex("00 FE EF 01 05 00 C9 0A A2")},
        {"Set ID 50", &wall_switch::SwitchConfigurator::SetId, "50",
         Hex("00 FE EF 01 32 00 C9 BB 6C")},
        {"Set baud 9600", &wall_switch::SwitchConfigurator::SetBaud, "1",
         Hex("01 FE EF 03 00 00 C9 0B DB")},
        {"Write Settings, every row scene / Disabled",
         &wall_switch::SwitchConfigurator::WriteSettings, "1",
         Hex("01 FE EF 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 FB 70")},
        {"Write Settings, key 1 at module 2 channel 3",
         &wall_switch::SwitchConfigurator::WriteSettings, "1",
         Hex("01 FE EF 02 02 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C9 AA 38"), 2, 3},
        {"Exit Setup", &wall_switch::SwitchConfigurator::ExitSetup, "1",
         Hex("01 FE EF 06 00 00 C9 0B 17")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SwitchPage page;
        // Fails the case when the address is not in the list, so a typo in a case cannot pass with
        // the default "1".
        ASSERT_TRUE(page.组合框_开关地址.select(c.address));
        page.modules[0].setSelectedIndex(c.key1_module);
        page.channels[0].setSelectedIndex(c.key1_channel);
        (page.configurator.*c.click)();
        const auto writes = page.pcomm.Writes();
        ASSERT_EQ(writes.size(), 1u);
        // Checks that the single write is also the only call to pcomm, so no open or other port
        // call came first.
        EXPECT_EQ(page.pcomm.calls.size(), 1u);
        EXPECT_EQ(writes[0].port, -1); // no port was ever opened
        // The length passed with the write must match the frame's size, e.g. 9 for the short
        // commands and 24 for Write Settings.
        EXPECT_EQ(writes[0].first, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(writes[0].bytes, c.bytes);
    }
}

// "115200" is the fifth rate in the page's list, so its index 4 is what goes into the frame, not
// the rate itself.
TEST(SwitchCommands, SetBaudSendsTheIndexOfTheRate) {
    SwitchPage page;
    page.组合框_开关地址.select("2");
    page.组合框_开关波特率.select("115200");
    page.configurator.SetBaud();
    EXPECT_EQ(page.pcomm.Writes().at(0).bytes, Hex("02 FE EF 03 04 00 C9 79 1A"));
}

// Row k's module and channel indices follow each other in key order, e.g. row 2's {2, 17} appears
// as 02 11 right after row 1's 00 00.
TEST(SwitchCommands, WriteSettingsReadsEveryKeyRowInOrder) {
    SwitchPage page;
    page.组合框_开关地址.select("7");
    const std::array<std::pair<int, int>, 8> rows{
        {{0, 0}, {2, 17}, {3, 1}, {50, 16}, {1, 50}, {12, 0}, {0, 8}, {50, 50}}};
    for (std::size_t k = 0; k < rows.size(); ++k) {
        page.modules[k].setSelectedIndex(rows[k].first);
        page.channels[k].setSelectedIndex(rows[k].second);
    }
    page.configurator.WriteSettings();
    const auto writes = page.pcomm.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, 24);
    EXPECT_EQ(writes[0].bytes, Hex("07 FE EF 02 00 00 02 11 03 01 32 10 01 32 0C 00 00 08 32 32 "
                                   "00 C9 F3 B5"));
}

// The first write uses the start-up rows; changing key 3 between clicks must show up in the second
// frame, so the rows are not cached when the configurator is built.
TEST(SwitchCommands, KeyRowsAreReadWhenTheButtonIsClicked) {
    SwitchPage page;
    page.configurator.WriteSettings();
    page.modules[2].setSelectedIndex(5);
    page.configurator.WriteSettings();
    const auto writes = page.pcomm.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes[8], 0x00);
    EXPECT_EQ(writes[1].bytes[8], 0x05); // key 3's module byte is byte 2 * 3 + 2
}

// An index of -1 means nothing is selected in either box.
TEST(SwitchCommands, NoSelectionReadsAsAddressZeroAndIndexByteFF) {
    SwitchPage page;
    page.组合框_开关地址.setSelectedIndex(-1);
    page.组合框_开关波特率.setSelectedIndex(-1);
    page.configurator.SetBaud();
    EXPECT_EQ(page.pcomm.Writes().at(0).bytes, Hex("00 FE EF 03 FF 00 C9 2B 2B"));
}

// A PortId is set without any open, so each button must write to it anyway instead of checking
// whether the port is open.
TEST(SwitchCommands, EveryButtonWritesToThePortIdWhetherOpenOrNot) {
    for (const auto& button : kButtons) {
        SCOPED_TRACE(button.name);
        SwitchPage page;
        page.port.PortId = 12; // e.g. the last port whose open failed
        (page.configurator.*button.click)();
        ASSERT_EQ(page.pcomm.Writes().size(), 1u);
        EXPECT_EQ(page.pcomm.Writes()[0].port, 12);
    }
}

// With the address list cleared, every button must return before any pcomm call, not just before
// the write.
TEST(SwitchCommands, WithoutSwitchAddressesNoButtonDoesAnything) {
    for (const auto& button : kButtons) {
        SCOPED_TRACE(button.name);
        SwitchPage page;
        page.组合框_开关地址.clear();
        (page.configurator.*button.click)();
        EXPECT_THAT(page.pcomm.calls, IsEmpty());
    }
}

} // namespace
