/*
 * Tests the hints that name serial devices. PortHint joins a device's known fields.
 * serial::DetailedPortMap wraps a registry port map: each time it reads the registry it reads the
 * details source again and puts each port's hint where FillPortList takes its tool tip. The
 * registry alone decides which ports appear and in what order, and details for ports it lacks are
 * ignored.
 */
#include "serial/port_details.h"
#include "serial/port_list.h"

#include "tests/fakes/fake_controls.h"
#include "tests/fakes/fake_port_details.h"
#include "tests/fakes/fake_port_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fakes::FakeComboBox;
using fakes::FakePortDetails;
using fakes::FakePortMap;
using serial::PortDetails;
using ::testing::ElementsAre;

// Appends the terminating zero byte that registry string data carries.
std::string Zero(const std::string& text) {
    return text + std::string(1, '\0');
}

TEST(PortHint, JoinsWhatIsKnown) {
    const struct {
        PortDetails details;
        const char* hint;
    } cases[] = {
        {{"USB-SERIAL CH340 (COM7)", "wch.cn", "USB\\VID_1A86&PID_7523"},
         "USB-SERIAL CH340 (COM7), wch.cn, USB\\VID_1A86&PID_7523"},
        {{"Communications Port (COM1)", "", "ACPI\\PNP0501"},
         "Communications Port (COM1), ACPI\\PNP0501"},
        {{"", "FTDI", ""}, "FTDI"},
        {{"", "", ""}, ""},
    };
    // Empty fields are skipped together with their separator, so the join never starts, ends or
    // doubles a comma, and all-empty fields give an empty hint.
    for (const auto& c : cases) {
        EXPECT_EQ(serial::PortHint(c.details), c.hint);
    }
}

// The registry decides which ports there are and in which order; the details only name them.
class DetailedPortMap : public ::testing::Test {
  protected:
    FakePortMap registry{{{"\\Device\\Serial0", Zero("COM1"), "\\Device\\Serial0"},
                          {"\\Device\\VCP0", Zero("com7"), "\\Device\\VCP0"},
                          {"\\Device\\Serial1", Zero("COM3"), "\\Device\\Serial1"},
                          {"\\Device\\VCP0", Zero("COM7"), "\\Device\\VCP0"}}};
    // Keys differ in case from the registry data ("com1" against COM1), COM9 has no registry
    // entry, and COM3 has only empty fields.
    FakePortDetails details{{{"COM7", {"USB-SERIAL CH340 (COM7)", "wch.cn", "USB\\VID_1A86"}},
                             {"com1", {"Communications Port (COM1)", "", "ACPI\\PNP0501"}},
                             {"COM9", {"Absent (COM9)", "", ""}},
                             {"COM3", {"", "", ""}}}};
    serial::DetailedPortMap map{registry, details};
};

TEST_F(DetailedPortMap, NamesTheDevicesOfTheRegistrysPortsInItsOrder) {
    FakeComboBox box;
    serial::FillPortList(box, map);
    // Items are upper-cased (registry "com7" shows as COM7), and the details match ignoring case,
    // since tool tip 0 comes from the "com1" entry.
    EXPECT_THAT(box.items(), ElementsAre("COM1", "COM7", "COM3", "COM7"));
    EXPECT_EQ(box.selectedIndex(), -1);
    EXPECT_EQ(box.tool_tip(0), "Communications Port (COM1), ACPI\\PNP0501");
    EXPECT_EQ(box.tool_tip(1), "USB-SERIAL CH340 (COM7), wch.cn, USB\\VID_1A86");
    EXPECT_EQ(box.tool_tip(2), "\\Device\\Serial1") << "nothing known: the registry's own hint";
    EXPECT_EQ(box.tool_tip(3), "USB-SERIAL CH340 (COM7), wch.cn, USB\\VID_1A86");
}

TEST_F(DetailedPortMap, KeepsEveryValueAsTheRegistryGaveIt) {
    const auto values = map.ReadValues();
    const auto plain = registry.ReadValues();
    ASSERT_TRUE(values && plain);
    // Only name and data are compared, because the device field is where the hint goes.
    ASSERT_EQ(values->size(), plain->size());
    for (std::size_t i = 0; i < values->size(); ++i) {
        EXPECT_EQ((*values)[i].name, (*plain)[i].name);
        EXPECT_EQ((*values)[i].data, (*plain)[i].data);
    }
}

TEST_F(DetailedPortMap, ReadsBothAfreshAndFollowsAClosedRegistry) {
    map.ReadValues();
    details.details.erase("COM7");
    const auto values = map.ReadValues();
    // Each ReadValues reads the details again, so the erased COM7 entry is gone and the registry's
    // own device comes back.
    EXPECT_EQ(details.reads, 2);
    EXPECT_EQ((*values)[1].device, "\\Device\\VCP0");

    registry.values = std::nullopt;
    EXPECT_FALSE(map.ReadValues());
}

} // namespace
