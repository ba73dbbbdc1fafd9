/*
 * These tests drive sim::ParseOptions through a thin wrapper and check what comes back: either a
 * filled options value or a non-empty error string. They cover the defaults, values given as a
 * separate argument or after "=", address lists with ranges, numeric limits, and the flags that
 * take no value. They also check that --silent and --flip must name a device that exists. Finally,
 * --plan turns the rates on and refuses to be combined with any device list.
 */
#include "sim/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Lets each test pass a braced list of string views directly.
sim::ParsedOptions Parse(std::vector<std::string_view> args) {
    return sim::ParseOptions(args);
}

TEST(SimOptions, DefaultsToModule1AndSwitch1OnTheFirstFreePort) {
    const auto parsed = Parse({});
    ASSERT_TRUE(parsed.options);
    // No port number means none was asked for.
    EXPECT_FALSE(parsed.options->com);
    EXPECT_EQ(parsed.options->modules, std::vector<frame::Byte>{1});
    EXPECT_EQ(parsed.options->switches, std::vector<frame::Byte>{1});
    EXPECT_FALSE(parsed.options->quiet);
}

TEST(SimOptions, ReadsEveryArgument) {
    const auto parsed =
        Parse({"--com", "7", "--modules", "9,1-3,2", "--switch=247", "--quiet", "--list-ports"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->com, 7);
    // "9,1-3,2" expands the range to 1,2,3, drops the repeated 2 and sorts, giving {1,2,3,9}.
    EXPECT_EQ(parsed.options->modules, (std::vector<frame::Byte>{1, 2, 3, 9}));
    EXPECT_EQ(parsed.options->switches, std::vector<frame::Byte>{247});
    EXPECT_TRUE(parsed.options->quiet);
    EXPECT_TRUE(parsed.options->list_ports);

    const auto bus =
        Parse({"--switch", "3", "--switches", "5,4", "--answer-delay=60000", "--paced", "--silent",
               "1,5", "--drop", "100", "--seed", "4294967295", "--modbus-reads", "--rates"});
    ASSERT_TRUE(bus.options) << bus.error;
    // Two switch flags are given: --switch 3 is replaced by the later --switches 5,4, which is
    // sorted to {4,5}.
    EXPECT_EQ(bus.options->switches, (std::vector<frame::Byte>{4, 5}));
    EXPECT_EQ(bus.options->answer_delay, std::chrono::milliseconds(60000));
    EXPECT_TRUE(bus.options->paced);
    EXPECT_EQ(bus.options->silent, (std::vector<frame::Byte>{1, 5}));
    EXPECT_EQ(bus.options->drop_percent, 100u);
    // This is the largest unsigned 32-bit value; one more is among the rejected cases.
    EXPECT_EQ(bus.options->seed, 4294967295u);
    EXPECT_TRUE(bus.options->modbus_reads);
    EXPECT_TRUE(bus.options->rates);
    // Checks the first parse, which had no --rates.
    EXPECT_FALSE(parsed.options->rates) << "off unless asked for";
}

TEST(SimOptions, RejectsBadArguments) {
    // The limits these cases probe are addresses 1 to 247, --com 1 to 255, delay 0 to 60000 ms,
    // drop 0 to 100, channels 1 to 16 and flip times 0 to 86400000 ms. They also cover truncated
    // lists and ranges, flags given a value, unknown options and a stray positional argument.
    const std::vector<std::vector<std::string_view>> cases = {
        {"--com"},
        {"--com", "0"},
        {"--com", "256"},
        {"--com", "9x"},
        {"--modules", ""},
        {"--modules", "0"},
        {"--modules", "248"},
        {"--modules", "3-1"},
        {"--modules", "1,"},
        {"--modules", "1-"},
        {"--modules", "-1"},
        {"--switch", "0"},
        {"--switches", "1-"},
        {"--answer-delay", "-1"},
        {"--answer-delay", "60001"},
        {"--drop", "101"},
        {"--seed", "-1"},
        {"--seed", "4294967296"},
        {"--silent", "2"}, // no device there
        {"--foreign"},
        {"--foreign="},
        {"--flip"},
        {"--flip", "1:1"},
        {"--flip", "1@100"},
        {"--flip", "1@100:1"},
        {"--flip", "1:1@"},
        {"--flip", ":1@0"},
        {"--flip", "0:1@0"},
        {"--flip", "248:1@0"},
        {"--flip", "1:0@0"},
        {"--flip", "1:17@0"},
        {"--flip", "1:1@-1"},
        {"--flip", "1:1@86400001"},
        {"--flip", "1:1@1s"},
        {"--flip", "2:1@0"}, // no module there
        {"--paced=yes"},
        {"--quiet=yes"},
        {"--rates=yes"},
        {"--plan"},
        {"--plan="},
        {"--verbose"},
        {"extra"},
    };
    for (const auto& args : cases) {
        const auto parsed = Parse(args);
        // Names the case by its first two arguments so a failure shows which one passed.
        EXPECT_FALSE(parsed.options) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(SimOptions, ReadsForeignFramesAndFlipsInTheGivenOrder) {
    // Flips keep command-line order and duplicates, whether written as "--flip x" or "--flip=x",
    // and 86400000 ms is accepted as the upper limit.
    const auto parsed = Parse({"--modules", "1-3", "--flip", "3:16@86400000", "--foreign=f.txt",
                               "--flip=1:1@0", "--flip", "3:16@20"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->foreign, "f.txt");
    using std::chrono::milliseconds;
    EXPECT_THAT(parsed.options->flips,
                ::testing::ElementsAre(sim::ChannelFlip{3, 16, milliseconds(86400000)},
                                       sim::ChannelFlip{1, 1, milliseconds(0)},
                                       sim::ChannelFlip{3, 16, milliseconds(20)}));
    // Without --foreign the field stays empty.
    EXPECT_FALSE(Parse({}).options->foreign);

    // A flip needs a module: a switch at the address is not one.
    const auto at_switch = Parse({"--switch", "5", "--flip", "5:1@0"});
    EXPECT_FALSE(at_switch.options);
    EXPECT_EQ(at_switch.error, "--flip: no module at address 5");
}

// The plan lists the devices and their rates: --silent and --flip wait for them, and the rates
// are on.
TEST(SimOptions, PlanTurnsTheRatesOnAndTakesNoDeviceList) {
    const auto parsed =
        Parse({"--plan", "site.toml", "--silent", "9", "--paced", "--flip", "9:1@0"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->plan, "site.toml");
    EXPECT_TRUE(parsed.options->rates);
    EXPECT_EQ(parsed.options->silent, std::vector<frame::Byte>{9});

    const struct {
        std::vector<std::string_view> args;
        const char* error;
    } mixed[] = {
        {{"--plan", "site.toml", "--modules", "1"}, "--plan and --modules do not go together"},
        {{"--switch", "1", "--plan", "site.toml"}, "--plan and --switch do not go together"},
        {{"--switches=1-2", "--plan=site.toml"}, "--plan and --switches do not go together"},
    };
    // The refusal holds whichever side --plan is on, and the error only has to begin with the
    // message.
    for (const auto& c : mixed) {
        const auto refused = Parse(c.args);
        EXPECT_FALSE(refused.options) << c.error;
        EXPECT_THAT(refused.error, ::testing::StartsWith(c.error));
    }
}

} // namespace
