// A site plan read from TOML: what it says, and every mistake in it found with its line and
// column, so that nothing is sent until all of it is right.

#include "plan/plan_file.h"
#include "plan/values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

template <typename T> std::string ErrorOf(const plan::Read<T>& read) {
    const auto* error = std::get_if<std::string>(&read);
    return error != nullptr ? *error : "";
}

TEST(PlanValues, ChannelListsReadBackAsTheyAreWritten) {
    const struct {
        const char* text;
        std::uint16_t mask;
        const char* written;
    } good[] = {
        {"1,3,5-8", 0x00F5, "1,3,5-8"},  {" 16 ", 0x8000, "16"}, {"1-16", 0xFFFF, "all"},
        {"all", 0xFFFF, "all"},          {"none", 0, "none"},    {"3-3, 1", 0x0005, "1,3"},
        {"2, 4-5,7", 0x005A, "2,4-5,7"},
    };
    for (const auto& c : good) {
        EXPECT_EQ(std::get<std::uint16_t>(plan::ReadChannels(c.text)), c.mask) << c.text;
        EXPECT_EQ(plan::ChannelsText(c.mask), c.written);
    }
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"0", "channel 0 is outside 1 to 16"},
        {"1,17", "channel 17 is outside 1 to 16"},
        {"5-2", "the range 5-2 runs backwards"},
        {"1,,3", "\"\" is no channel number"},
        {"1,3,", "\"\" is no channel number"},
        {"x", "\"x\" is no channel number"},
        {"", "an empty channel list (\"none\" says no channel)"},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(ErrorOf(plan::ReadChannels(c.text)), c.error) << c.text;
    }
}

TEST(PlanValues, KeysAreTheConsolesTwoBoxesOfARow) {
    const struct {
        const char* text;
        plan::Key key;
        const char* written;
    } good[] = {
        {"2:3", {2, 3}, "2:3"},
        {"scene:4", {0, 4}, "scene:4"},
        {"247:16", {247, 16}, "247:16"},
        {"3:disabled", {3, 0}, "3:disabled"},
        {"scene", {0, 0}, "disabled"},
        {"disabled", {0, 0}, "disabled"},
        {"scene:50", {0, 50}, "scene:50"},
    };
    for (const auto& c : good) {
        EXPECT_EQ(std::get<plan::Key>(plan::ReadKey(c.text)), c.key) << c.text;
        EXPECT_EQ(plan::KeyText(c.key), c.written);
    }
    for (const char* bad : {"2", "2:17", "0:1", "248:1", "scene:51", "x:1", "2:x", ""}) {
        EXPECT_FALSE(ErrorOf(plan::ReadKey(bad)).empty()) << bad;
    }
    EXPECT_EQ(std::get<int>(plan::ReadDeviceBaud(115200)), 4);
    EXPECT_EQ(ErrorOf(plan::ReadDeviceBaud(4800)),
              "baud rate 4800 is none of 9600, 19200, 38400, 57600, 115200");
    EXPECT_EQ(std::get<int>(plan::ReadInputMode("report data")), 2);
    EXPECT_FALSE(ErrorOf(plan::ReadInputMode("Report Data")).empty());
}

const char* const kSite = R"([line]
port = "com3"
baud = 19200
trigger_scene = 2

[[module]]
label = "kitchen"
address = 1
baud = 9600
power_on = "1,3"
input = "rocker switch"
new_baud = 38400

[[module.scene]]
number = 2
on = [2, 4]
enabled = "1-8"

[[module.scene]]
number = 1
on = "1,3"
enabled = "all"

[[module]]
address = 2

[[switch]]
address = 1
keys = { 1 = "2:3", 8 = "scene:1" }
)";

TEST(Plan, ReadsTheLineAndEveryDevice) {
    const plan::PlanRead read = plan::ReadPlan(kSite);
    ASSERT_TRUE(read.errors.empty()) << read.errors.front().what;
    const plan::Site& site = *read.site;
    EXPECT_EQ(site.port, "COM3");
    EXPECT_EQ(site.com, 3);
    EXPECT_EQ(site.baud, 19200u);
    EXPECT_EQ(site.trigger_scene, 2);
    ASSERT_EQ(site.modules.size(), 2u);
    const plan::Module& kitchen = site.modules[0];
    EXPECT_EQ(kitchen.label, "kitchen");
    EXPECT_EQ(kitchen.baud, 9600u);
    EXPECT_EQ(kitchen.power_on, 0x0005);
    EXPECT_EQ(kitchen.input, 1);
    EXPECT_EQ(kitchen.new_baud, 38400u);
    ASSERT_EQ(kitchen.scenes.size(), 2u);
    EXPECT_EQ(kitchen.scenes[0].number, 1); // in number order
    EXPECT_EQ(kitchen.scenes[1].on, 0x000A);
    EXPECT_EQ(kitchen.scenes[1].enabled, 0x00FF);
    EXPECT_EQ(site.modules[1].label, "");
    EXPECT_EQ(site.modules[1].baud, 19200u); // the line's
    EXPECT_FALSE(site.modules[1].power_on);
    ASSERT_EQ(site.switches.size(), 1u);
    const plan::Keys keys{{{2, 3}, {}, {}, {}, {}, {}, {}, {0, 1}}};
    EXPECT_EQ(site.switches[0].keys, keys);
}

struct BadPlan {
    const char* name;
    std::string text;
    std::vector<std::string> errors; // "line:column: what"
};

void PrintTo(const BadPlan& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLine = "[line]\nport = \"COM3\"\nbaud = 9600\n";

const BadPlan kBadPlans[] = {
    {"NotToml", "[line\n", {"1:6: Error while parsing table header: expected ']', saw '\\n'"}},
    {"NoLine",
     "[[module]]\naddress = 1\n",
     {"1:1: the plan needs a [line] table with the port and its baud rate"}},
    {"NoDevice", kLine, {"1:1: the plan names no device: no [[module]] and no [[switch]]"}},
    {"Empty", "# nothing yet\n", {"1:1: the plan is empty: it names no line and no device"}},
    {"ASceneThatIsNoTable",
     kLine + "[[module]]\naddress = 1\nscene = 1\n",
     {"6:9: 'scene' must be written [[module.scene]]"}},
    {"UnknownKeys",
     kLine + "colour = 1\n[[module]]\naddress = 1\npower-on = \"1\"\n",
     {"4:1: unknown key 'colour' in [line]", "7:1: unknown key 'power-on' in [[module]]"}},
    {"AddressOutOfRange",
     kLine + "[[module]]\naddress = 300\n[[switch]]\naddress = 0\n",
     {"5:11: address 300 is outside 1 to 247", "7:11: address 0 is outside 1 to 247"}},
    {"TwoOfAKindAtOneAddress",
     kLine + "[[module]]\naddress = 4\n[[switch]]\naddress = 4\n[[module]]\naddress = 4\n",
     {"9:11: two modules at address 4 (the other at line 5)"}},
    {"ChannelOutOfRange",
     kLine + "[[module]]\naddress = 1\npower_on = \"1,17\"\n[[module.scene]]\nnumber = 1\n"
             "on = [0]\nenabled = \"all\"\n",
     {"6:12: channel 17 is outside 1 to 16", "9:7: a channel is a number from 1 to 16"}},
    {"SceneAndKeys",
     kLine + "[[module]]\naddress = 1\n[[module.scene]]\nnumber = 51\non = \"1\"\nenabled = "
             "\"1\"\n[[switch]]\naddress = 2\nkeys = { 9 = \"1:1\", 1 = \"1:17\" }\n",
     {"7:10: scene 51 is outside 1 to 50", "12:10: key '9' is outside 1 to 8",
      "12:25: channel 17 is outside 1 to 16"}},
    {"RatesAndModes",
     "[line]\nport = \"LPT1\"\nbaud = 4800\n[[module]]\naddress = 1\nnew_baud = 14400\n"
     "input = \"toggle\"\n",
     {"2:8: port \"LPT1\" is no COM port such as \"COM3\" and no device path such as "
      "\"/dev/serial/by-id/...\"",
      "3:8: baud rate 4800 is none of 9600, 19200, 38400, 57600, 115200",
      "6:12: baud rate 14400 is none of 9600, 19200, 38400, 57600, 115200",
      "7:9: input mode \"toggle\" is none of \"reset switch\", \"rocker switch\", \"report "
      "data\""}},
    {"WrongTypes",
     kLine + "[[module]]\naddress = \"1\"\n[module.x]\n[[switch]]\naddress = 1\nkeys = [\"1:1\"]\n",
     {"5:11: 'address' must be a whole number", "6:9: unknown key 'x' in [[module]]",
      "9:8: 'keys' must be a table such as { 1 = \"2:3\", 2 = \"scene:1\" }"}},
    // Beyond ASCII, only strings and comments: the reader's own message, with its place.
    {"CharactersBeyondAsciiOutOfPlace",
     "[line]\nport = \"COM3\" İ\nbaud = 9600\n",
     {"2:15: Error while parsing key-value pair: expected a comment or whitespace, saw 'İ'"}},
    {"ASceneTwice",
     kLine + "[[module]]\naddress = 1\n[[module.scene]]\nnumber = 3\non = \"1\"\nenabled = "
             "\"1\"\n[[module.scene]]\nnumber = 3\non = \"2\"\nenabled = \"2\"\n",
     {"11:10: scene 3 is given twice for this module"}},
    // "01" is the same key as "1": refused where it comes second, naming the first.
    {"AKeyTwice",
     kLine + "[[switch]]\naddress = 2\nkeys = { 1 = \"1:1\", 01 = \"2:2\" }\n",
     {"6:21: key 1 is given again (first at line 6, column 10)"}},
    {"AKeyThreeTimes",
     kLine + "[[switch]]\naddress = 2\nkeys = { 1 = \"1:1\", 01 = \"2:2\", 001 = \"3:3\" }\n",
     {"6:21: key 1 is given again (first at line 6, column 10)",
      "6:33: key 1 is given again (first at line 6, column 10)"}},
    {"AKeyTwiceTheOtherWayRound",
     kLine + "[[switch]]\naddress = 2\nkeys = { 01 = \"1:1\", 1 = \"2:2\" }\n",
     {"6:22: key 1 is given again (first at line 6, column 10)"}},
};

class BadPlans : public ::testing::TestWithParam<BadPlan> {};

TEST_P(BadPlans, AreRefusedWithEveryErrorInPlace) {
    const plan::PlanRead read = plan::ReadPlan(GetParam().text);
    EXPECT_FALSE(read.site);
    std::vector<std::string> errors;
    for (const plan::PlanError& error : read.errors) {
        errors.push_back(plan::ErrorText("", error).substr(1));
    }
    EXPECT_EQ(errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPlans, ::testing::ValuesIn(kBadPlans),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Plan, LabelsAndCommentsAreAnyText) {
    const plan::PlanRead read =
        plan::ReadPlan("# Küche, кухня\n" + kLine +
                       "[[module]]\naddress = 1\nlabel = \"厨房 "
                       "\\\"Ωmega\\\"\" # 厨房\n[[switch]]\naddress = 1\nlabel = \"\"\"门\n"
                       "ü \\\n  Ж\"\"\"\n");
    ASSERT_TRUE(read.errors.empty()) << read.errors.front().what;
    EXPECT_EQ(read.site->modules[0].label, "厨房 \"Ωmega\"");
    EXPECT_EQ(read.site->switches[0].label, "门\nü Ж");
}

TEST(Plan, AFileThatCannotBeReadIsAnErrorAtNoPlace) {
    const auto read = plan::ReadPlanFile("/nonexistent/site.toml");
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_EQ(plan::ErrorText("site.toml", read.errors[0]), "site.toml: cannot be read");
}

TEST(Plan, AFolderCannotBeRead) {
    const auto read = plan::ReadPlanFile(std::filesystem::temp_directory_path());
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_EQ(read.errors[0].what, "cannot be read");
}

// An empty file can be read: it is a plan that names nothing.
TEST(Plan, AnEmptyFileIsAnEmptyPlan) {
    const auto path = std::filesystem::temp_directory_path() / "relay_console_empty_plan.toml";
    std::ofstream(path).close();
    const auto read = plan::ReadPlanFile(path);
    std::filesystem::remove(path);
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_EQ(plan::ErrorText("site.toml", read.errors[0]),
              "site.toml:1:1: the plan is empty: it names no line and no device");
}

} // namespace
