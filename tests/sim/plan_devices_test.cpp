// The devices the simulator makes of a site plan's file.

#include "sim/plan_devices.h"

#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

MATCHER_P3(IsDevice, kind, address, rate, "") {
    return arg.kind == kind && arg.address == address && arg.rate == rate;
}

class PlanDevicesTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& text) {
        std::string path = (folder.path() / "site.toml").string();
        std::ofstream(path) << text;
        return path;
    }

    test_support::TempFolder folder{"sim_plan"};
};

// What the plan would set (scenes, keys, power-on, new rates) is relay-ctl's to send: the
// devices start as found, each at its address and current rate, the line's unless it has its own.
TEST_F(PlanDevicesTest, EachModuleAndSwitchAtItsAddressAndCurrentRate) {
    const auto read = sim::ReadPlanDevices(Write(R"([line]
port = "COM3"
baud = 9600
[[module]]
label = "kitchen"
address = 1
power_on = "1,3"
new_baud = 38400
[[module.scene]]
number = 1
on = "1,3"
enabled = "all"
[[module]]
address = 7
baud = 115200
[[switch]]
address = 2
baud = 19200
keys = { 1 = "1:3", 2 = "scene:1" }
[[switch]]
address = 7
)"));
    EXPECT_THAT(read.errors, IsEmpty());
    using sim::DeviceKind;
    EXPECT_THAT(read.devices, ElementsAre(IsDevice(DeviceKind::Module, 1, 9600u),
                                          IsDevice(DeviceKind::Module, 7, 115200u),
                                          IsDevice(DeviceKind::Switch, 2, 19200u),
                                          IsDevice(DeviceKind::Switch, 7, 9600u)));
}

TEST_F(PlanDevicesTest, EveryErrorWithItsFileAndPlaceAndNoDevices) {
    const std::string path = Write(R"([line]
port = "COM3"
baud = 9600
[[module]]
address = 300
[[switch]]
address = 2
baud = 4800
)");
    const auto read = sim::ReadPlanDevices(path);
    EXPECT_THAT(read.devices, IsEmpty());
    ASSERT_EQ(read.errors.size(), 2u);
    EXPECT_THAT(read.errors[0], ::testing::StartsWith(path + ":5:11: "));
    EXPECT_THAT(read.errors[1], ::testing::StartsWith(path + ":8:8: "));

    const std::string missing = (folder.path() / "none.toml").string();
    EXPECT_THAT(sim::ReadPlanDevices(missing).errors, ElementsAre(missing + ": cannot be read"));
}

} // namespace
