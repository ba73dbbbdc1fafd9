// A site plan read from TOML: what it says, and every mistake in it found with its line and
// column, so that nothing is sent until all of it is right.

#include "plan/plan_file.h"
#include "plan/values.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Returns the error text when the read failed, or an empty string when it holds a value. The
// `get_if` on `std::string` shows that `plan::Read<T>` is a variant of the value and an error
// message. An empty result therefore means success, and the tests that expect an error check only
// for a non-empty text.
template <typename T> std::string ErrorOf(const plan::Read<T>& read) {
    const auto* error = std::get_if<std::string>(&read);
    return error != nullptr ? *error : "";
}

// Each good list must read to the given mask and then be written back in its canonical form.
// Channel n sets bit n-1, so "1,3,5-8" sets bits 0, 2 and 4 to 7: 1+4+16+32+64+128 = 0xF5. Writing
// sorts the channels and merges runs into ranges ("3-3, 1" becomes "1,3"). The full mask is
// written "all", even when it was read from "1-16", and the zero mask is written "none".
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
        // `std::get` throws when the read returned an error instead, so a wrongly refused list
        // fails the test rather than being compared.
        EXPECT_EQ(std::get<std::uint16_t>(plan::ReadChannels(c.text)), c.mask) << c.text;
        EXPECT_EQ(plan::ChannelsText(c.mask), c.written);
    }
    // The error text must match exactly. An empty item between or after commas is quoted as "" in
    // the message. A wholly empty list gets its own message, which points to "none" as the way to
    // say no channel.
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

// A key reads as two fields joined by ':'. The first is an address from 1 to 247 or "scene", which
// reads as 0. The second is a channel from 1 to 16, or a scene up to 50 after "scene", or
// "disabled", which reads as 0. A bare "scene" or "disabled" reads as {0, 0}, and {0, 0} is always
// written "disabled".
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
    // Refused forms: a missing second field, each bound passed by one, non-numbers and the empty
    // string. Only the presence of an error is checked, not its wording.
    for (const char* bad : {"2", "2:17", "0:1", "248:1", "scene:51", "x:1", "2:x", ""}) {
        EXPECT_FALSE(ErrorOf(plan::ReadKey(bad)).empty()) << bad;
    }
    // The read returns a number that is not the rate itself. Only the accepted rates named in the
    // error text pass.
    EXPECT_EQ(std::get<int>(plan::ReadDeviceBaud(115200)), 4);
    EXPECT_EQ(ErrorOf(plan::ReadDeviceBaud(4800)),
              "baud rate 4800 is none of 9600, 19200, 38400, 57600, 115200");
    EXPECT_EQ(std::get<int>(plan::ReadInputMode("report data")), 2);
    // Input mode names are matched case-sensitively, so a capitalised spelling is refused.
    EXPECT_FALSE(ErrorOf(plan::ReadInputMode("Report Data")).empty());
}

// Covers one shape of each feature. The scenes are written out of number order, `on` appears as
// both an array and a string, and the second module has no baud of its own. Keys 1 and 8 of the
// switch are set and the keys between them are left out.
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
    // The streamed message is evaluated only when the assertion fails, so `front()` is never
    // called on an empty error list.
    ASSERT_TRUE(read.errors.empty()) << read.errors.front().what;
    const plan::Site& site = *read.site;
    // A COM port name is stored upper-cased, and its number is kept apart in `com`.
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
    // After sorting, scenes[1] is scene 2. Its `on = [2, 4]` sets bits 1 and 3, giving 0x0A, and
    // its `enabled = "1-8"` gives 0xFF.
    EXPECT_EQ(kitchen.scenes[1].on, 0x000A);
    EXPECT_EQ(kitchen.scenes[1].enabled, 0x00FF);
    EXPECT_EQ(site.modules[1].label, "");
    // A module without `baud` takes the line's rate, 19200 here.
    EXPECT_EQ(site.modules[1].baud, 19200u); // the line's
    // A module without `power_on` holds no power-on value at all, rather than an empty mask.
    EXPECT_FALSE(site.modules[1].power_on);
    ASSERT_EQ(site.switches.size(), 1u);
    // Key n of the table lands at index n-1, so key 8 = "scene:1" becomes {0, 1} at index 7. Keys
    // the plan leaves out stay default-constructed.
    const plan::Keys keys{{{2, 3}, {}, {}, {}, {}, {}, {}, {0, 1}}};
    EXPECT_EQ(site.switches[0].keys, keys);
}

// One plan that must be refused. `name` becomes the test's name, and `errors` lists every message
// in the order the reader reports them.
struct BadPlan {
    const char* name;
    std::string text;
    std::vector<std::string> errors; // "line:column: what"
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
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
    // The gateway's table and the module keys only relay-gateway acts on.
    {"AGatewayThatIsNoTable",
     "gateway = \"mqtt://localhost\"\n" + kLine + "[[module]]\naddress = 1\n",
     {"1:11: 'gateway' must be a table: [gateway]"}},
    {"GatewayKeysUnknownOrOfTheWrongType",
     kLine + "[gateway]\nport = 1883\nretries = \"2\"\ncredentials = 1\n[[module]]\naddress = 1\n",
     {"5:1: unknown key 'port' in [gateway]", "6:11: 'retries' must be a whole number",
      "7:15: 'credentials' must be a string"}},
    {"GatewayBrokerPrefixNameAndClient",
     kLine + "[gateway]\nbroker = \"tcp://broker:1883\"\nprefix = \"relay//east\"\n"
             "name = \"line 2\"\nclient_id = \"\"\n[[module]]\naddress = 1\n",
     {"5:10: broker \"tcp://broker:1883\" is no address such as \"mqtt://host:1883\" or "
      "\"mqtts://host:8883\"",
      "6:10: 'prefix' must be topic levels of letters, digits, '_' and '-', joined by '/'",
      "7:8: 'name' must be letters, digits, '_' and '-'", "8:13: 'client_id' must not be empty"}},
    {"ChannelsNoneOrEmpty",
     kLine + "[[module]]\naddress = 1\nchannels = \"none\"\n[[module]]\naddress = 2\n"
             "channels = []\n[[module]]\naddress = 3\nchannels = 3\n",
     {"6:12: 'channels' must name at least one channel",
      "9:12: 'channels' must name at least one channel",
      "12:12: 'channels' must be a channel list such as \"1,3,5-8\" or [1, 3]"}},
    {"StartPolicies",
     kLine + "[[module]]\naddress = 1\nstart = \"power_on\"\n[[module]]\naddress = 2\n"
             "start = \"on\"\n[[module]]\naddress = 3\nstart = \"Off\"\n",
     {"6:9: start = \"power_on\" needs the module's 'power_on' channels",
      "9:9: start \"on\" is none of \"power_on\", \"off\", \"last\"",
      "12:9: start \"Off\" is none of \"power_on\", \"off\", \"last\""}},
    {"InterlockShapes",
     kLine + "[[module]]\naddress = 1\nchannels = \"1-4\"\ninterlock = [1, 2]\n"
             "[[module]]\naddress = 2\ninterlock = \"1,2\"\n[[module]]\naddress = 3\n"
             "interlock = [[1, 2, 3], [1, \"2\"], [1], [2, 2]]\n",
     {"7:14: 'interlock' must list channel pairs such as [[1, 2], [3, 4]]",
      "7:17: 'interlock' must list channel pairs such as [[1, 2], [3, 4]]",
      "10:13: 'interlock' must list channel pairs such as [[1, 2], [3, 4]]",
      "13:14: 'interlock' must list channel pairs such as [[1, 2], [3, 4]]",
      "13:25: 'interlock' must list channel pairs such as [[1, 2], [3, 4]]",
      "13:35: 'interlock' must list channel pairs such as [[1, 2], [3, 4]]",
      "13:40: an interlock pairs two different channels"}},
    {"InterlockOnChannelsNotInUse",
     kLine + "[[module]]\naddress = 1\nchannels = \"1-4\"\n"
             "interlock = [[3, 4], [4, 5], [0, 1], [16, 17]]\n",
     {"7:22: an interlock's channels must be channels in use",
      "7:30: an interlock's channels must be channels in use",
      "7:38: an interlock's channels must be channels in use"}},
    {"PulseKeysAndValues",
     kLine + "[[module]]\naddress = 1\nchannels = [1, 2, 3, 5]\n"
             "pulse_ms = { 1 = 0, 2 = 86400001, 3 = 1.5, 4 = 500, 17 = 5, x = 5, -1 = 5 }\n"
             "[[module]]\naddress = 2\npulse_ms = 500\n",
     {"7:18: a pulse lasts from 1 to 86400000 ms", "7:25: a pulse lasts from 1 to 86400000 ms",
      "7:39: a pulse lasts from 1 to 86400000 ms", "7:44: pulse channel '4' is no channel in use",
      "7:53: pulse channel '17' is no channel in use",
      "7:61: pulse channel 'x' is no channel in use",
      "7:68: pulse channel '-1' is no channel in use",
      "10:12: 'pulse_ms' must be a table such as { 5 = 500 }"}},
    // "05" is the same channel as "5": refused where it comes second.
    {"APulseChannelTwice",
     kLine + "[[module]]\naddress = 1\npulse_ms = { 05 = 500, 5 = 600 }\n",
     {"6:24: channel 5 is given twice in 'pulse_ms'"}},
    {"APulseChannelTwiceTheOtherWayRound",
     kLine + "[[module]]\naddress = 1\npulse_ms = { 5 = 500, 05 = 600 }\n",
     {"6:23: channel 5 is given twice in 'pulse_ms'"}},
    {"ReadBackPeriods",
     kLine + "[[module]]\naddress = 1\nread_back_ms = 50\n[[module]]\naddress = 2\n"
             "read_back_ms = -1\n[[module]]\naddress = 3\nread_back_ms = \"100\"\n",
     {"6:16: 'read_back_ms' must be 0 (off) or at least 100 ms",
      "9:16: 'read_back_ms' must be from 0 to 86400000 ms",
      "12:16: 'read_back_ms' must be a whole number"}},
};

class BadPlans : public ::testing::TestWithParam<BadPlan> {};

// ErrorText with an empty file name yields ":line:column: what". `substr(1)` drops that leading
// colon to match the form of the expected strings. Any error at all must leave the plan without a
// site.
TEST_P(BadPlans, AreRefusedWithEveryErrorInPlace) {
    const plan::PlanRead read = plan::ReadPlan(GetParam().text);
    EXPECT_FALSE(read.site);
    std::vector<std::string> errors;
    for (const plan::PlanError& error : read.errors) {
        errors.push_back(plan::ErrorText("", error).substr(1));
    }
    EXPECT_EQ(errors, GetParam().errors);
}

// Each case's name is used as its test suffix, so names must stay unique and consist only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BadPlans, ::testing::ValuesIn(kBadPlans),
                         [](const auto& test) { return std::string(test.param.name); });

// The scheme is exactly "mqtt" or "mqtts", in lower case. Without a port, 1883 or 8883 is taken.
// An IPv6 host is written in brackets and stored without them. A port must be 1 to 65535 with
// nothing after it: no path, no user part, no trailing colon, and no bare colon-filled host.
TEST(PlanValues, BrokersAreMqttUrlsWithAHostAndAPort) {
    const struct {
        const char* url;
        bool tls;
        const char* host;
        int port;
    } good[] = {
        {"mqtt://localhost:1883", false, "localhost", 1883},
        {"mqtt://broker.example", false, "broker.example", 1883},
        {"mqtts://broker.example", true, "broker.example", 8883},
        {"mqtts://10.0.0.2:1", true, "10.0.0.2", 1},
        {"mqtt://[::1]:1883", false, "::1", 1883},
        {"mqtts://[fe80::1]", true, "fe80::1", 8883},
        {"mqtt://h:65535", false, "h", 65535},
    };
    for (const auto& c : good) {
        const auto read = plan::ReadBroker(c.url);
        ASSERT_EQ(ErrorOf(read), "") << c.url;
        const auto& broker = std::get<plan::Broker>(read);
        EXPECT_EQ(broker.tls, c.tls) << c.url;
        EXPECT_EQ(broker.host, c.host) << c.url;
        EXPECT_EQ(broker.port, c.port) << c.url;
    }
    const char* const bad_urls[] = {
        "localhost:1883", "tcp://h:1883",     "MQTT://h",        "mqtt://",     "mqtt://:1883",
        "mqtt://h:",      "mqtt://h:0",       "mqtt://h:65536",  "mqtt://h:-1", "mqtt://h:18x",
        "mqtt://h:1883/", "mqtt://h/relay",   "mqtt://user@h",   "mqtt://h h",  "mqtt://[::1",
        "mqtt://[]:1883", "mqtt://[::1]1883", "mqtt://::1:1883", "mqtts//h",    ""};
    // Every refusal must repeat the given text verbatim inside the one shared message, the empty
    // string included.
    for (const char* bad : bad_urls) {
        EXPECT_EQ(ErrorOf(plan::ReadBroker(bad)),
                  "broker \"" + std::string(bad) +
                      "\" is no address such as \"mqtt://host:1883\" or \"mqtts://host:8883\"")
            << bad;
    }
}

// Uses a device path for the port and sets every [gateway] key. The first module has a pulse
// channel written "04" and an interlock pair written high-first, [4, 3].
const char* const kGatewaySite = R"([line]
port = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"
baud = 9600

[gateway]
broker = "mqtts://[::1]"
prefix = "building/east-wing/2"
name = "line_2-a"
client_id = "gateway two"
credentials = "/etc/relay-gateway/line2"
ca_file = "/etc/ssl/certs/site.pem"
retries = 5
timeout_ms = 300
offline_after = 4
command_ttl_ms = 2000
read_back_ms = 10000

[[module]]
address = 1
power_on = "1"
channels = "1-4"
start = "last"
interlock = [[1, 2], [4, 3]]
pulse_ms = { 3 = 500, 04 = 86400000, 1 = 1 }
read_back_ms = 0

[[module]]
address = 2
power_on = [2]

[[module]]
address = 3
channels = [16, 5]
start = "power_on"
power_on = "5"
read_back_ms = 100

[[module]]
address = 4
start = "off"
power_on = "5"

[[module]]
address = 5
)";

TEST(Plan, ReadsTheGatewayAndWhatItDoesWithEachModule) {
    const plan::PlanRead read = plan::ReadPlan(kGatewaySite);
    ASSERT_TRUE(read.errors.empty()) << plan::ErrorText("", read.errors.front());
    const plan::Site& site = *read.site;
    EXPECT_EQ(site.port, "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    // A device path carries no COM number, so `com` stays 0.
    EXPECT_EQ(site.com, 0); // numbered by the port map once opened
    const plan::Gateway& gateway = site.gateway;
    EXPECT_EQ(gateway.broker, "mqtts://[::1]");
    EXPECT_EQ(gateway.prefix, "building/east-wing/2");
    EXPECT_EQ(gateway.name, "line_2-a");
    EXPECT_EQ(gateway.client_id, "gateway two");
    EXPECT_EQ(gateway.credentials, "/etc/relay-gateway/line2");
    EXPECT_EQ(gateway.ca_file, "/etc/ssl/certs/site.pem");
    EXPECT_EQ(gateway.retries, 5);
    EXPECT_EQ(gateway.timeout_ms, 300u);
    EXPECT_EQ(gateway.offline_after, 4);
    EXPECT_EQ(gateway.command_ttl_ms, 2000u);
    EXPECT_EQ(gateway.read_back_ms, 10000u);
    EXPECT_EQ(gateway.name_place.line, 8u); // the name's own place, for messages about it
    EXPECT_EQ(gateway.name_place.column, 8u);
    EXPECT_EQ(gateway.credentials_place.line, 10u);
    EXPECT_EQ(gateway.credentials_place.column, 15u);

    ASSERT_EQ(site.modules.size(), 5u);
    const plan::Module& shutter = site.modules[0];
    // `channels = "1-4"` sets bits 0 to 3, giving 0x000F.
    EXPECT_EQ(shutter.channels, 0x000F);
    EXPECT_EQ(shutter.StartPolicy(), plan::Start::Last);
    const std::vector<std::pair<int, int>> interlocks{{1, 2}, {4, 3}};
    // Pairs are kept in the order and orientation written; [4, 3] is not swapped.
    EXPECT_EQ(shutter.interlocks, interlocks);
    const std::map<int, std::uint32_t> pulses{{1, 1}, {3, 500}, {4, 86'400'000}};
    // The map is ordered by channel, and "04" reads as channel 4.
    EXPECT_EQ(shutter.pulse_ms, pulses);
    EXPECT_EQ(shutter.read_back_ms, 0u); // off for this module, whatever [gateway] says
    // Without `start`: its power-on channels where the plan gives them, else every channel off.
    EXPECT_EQ(site.modules[1].StartPolicy(), plan::Start::PowerOn);
    // Without `channels`, a module uses all 16 channels.
    EXPECT_EQ(site.modules[1].channels, 0xFFFF);
    EXPECT_FALSE(site.modules[1].read_back_ms);
    // `[16, 5]` sets bit 15 and bit 4: 0x8000 | 0x0010 = 0x8010.
    EXPECT_EQ(site.modules[2].channels, 0x8010);
    EXPECT_EQ(site.modules[2].StartPolicy(), plan::Start::PowerOn);
    EXPECT_EQ(site.modules[2].read_back_ms, 100u);
    // An explicit start = "off" wins even though this module gives `power_on`.
    EXPECT_EQ(site.modules[3].StartPolicy(), plan::Start::Off);
    // Module 5 has neither `start` nor `power_on`, so it starts with every channel off.
    EXPECT_EQ(site.modules[4].StartPolicy(), plan::Start::Off);
    EXPECT_TRUE(site.modules[4].interlocks.empty());
    EXPECT_TRUE(site.modules[4].pulse_ms.empty());
}

// kSite has no [gateway] table, so every gateway field must hold its default.
TEST(Plan, WithoutAGatewayTableTheGatewayKeepsItsDefaults) {
    const plan::PlanRead read = plan::ReadPlan(kSite);
    ASSERT_TRUE(read.site);
    const plan::Gateway& gateway = read.site->gateway;
    EXPECT_EQ(gateway.broker, "mqtt://localhost:1883");
    EXPECT_EQ(gateway.prefix, "relay");
    EXPECT_EQ(gateway.name, "");
    EXPECT_EQ(gateway.retries, 2);
    EXPECT_EQ(gateway.timeout_ms, 200u);
    EXPECT_EQ(gateway.offline_after, 3);
    EXPECT_EQ(gateway.command_ttl_ms, 5000u);
    EXPECT_EQ(gateway.read_back_ms, 0u);
    EXPECT_EQ(gateway.name_place.line, 0u); // no place: the file's name names the line
    // With a table but no name: the table's place.
    const plan::PlanRead named =
        plan::ReadPlan(std::string(kSite) + "\n[gateway]\nprefix = \"r\"\n");
    ASSERT_TRUE(named.site);
    EXPECT_EQ(named.site->gateway.name_place.line, 31u);
    EXPECT_EQ(named.site->gateway.name_place.column, 1u);
}

// "com" is accepted in any case, stored upper-cased, and its number is parsed into `com`. Paths
// are kept as given, with `com` 0.
TEST(Plan, PortsAreComPortsOrDevicePaths) {
    const struct {
        const char* port;
        const char* read;
        int com;
    } good[] = {
        {"COM3", "COM3", 3},
        {"com12", "COM12", 12},
        {"/dev/serial/by-id/x", "/dev/serial/by-id/x", 0},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", 0},
    };
    for (const auto& c : good) {
        const plan::PlanRead read = plan::ReadPlan("[line]\nport = \"" + std::string(c.port) +
                                                   "\"\nbaud = 9600\n[[module]]\naddress = 1\n");
        ASSERT_TRUE(read.site) << c.port << ": " << read.errors.front().what;
        EXPECT_EQ(read.site->port, c.read);
        EXPECT_EQ(read.site->com, c.com);
    }
    // Refused: relative paths, a bare "/", the empty string, COM0, COM without a number, and a
    // trailing space. Each gives one error at 2:8, where the value starts after "port = ".
    for (const char* bad : {"ttyUSB0", "dev/ttyUSB0", "/", "", "COM0", "COM", "COM3 "}) {
        const plan::PlanRead read = plan::ReadPlan("[line]\nport = \"" + std::string(bad) +
                                                   "\"\nbaud = 9600\n[[module]]\naddress = 1\n");
        ASSERT_EQ(read.errors.size(), 1u) << bad;
        EXPECT_EQ(plan::ErrorText("", read.errors[0]),
                  ":2:8: port \"" + std::string(bad) +
                      "\" is no COM port such as \"COM3\" and no device path such as "
                      "\"/dev/serial/by-id/...\"");
    }
}

// Each number of [gateway] at and just beyond its bounds: taken as given, or refused in place.
TEST(Plan, GatewayNumbersAreBounded) {
    using Get = long long (*)(const plan::Gateway&);
    // One getter per key, so a single loop can compare any accepted value with the field it lands
    // in.
    const std::map<std::string, Get> get{
        {"retries", [](const plan::Gateway& g) -> long long { return g.retries; }},
        {"timeout_ms", [](const plan::Gateway& g) -> long long { return g.timeout_ms; }},
        {"offline_after", [](const plan::Gateway& g) -> long long { return g.offline_after; }},
        {"command_ttl_ms", [](const plan::Gateway& g) -> long long { return g.command_ttl_ms; }},
        {"read_back_ms", [](const plan::Gateway& g) -> long long { return g.read_back_ms; }},
    };
    const struct {
        const char* key;
        long long value;
        // An empty error marks a value that must be taken unchanged.
        const char* error; // empty: taken
    } cases[] = {
        {"retries", 0, ""},
        {"retries", 100, ""},
        {"retries", -1, "'retries' must be from 0 to 100"},
        {"retries", 101, "'retries' must be from 0 to 100"},
        {"timeout_ms", 1, ""},
        {"timeout_ms", 600000, ""},
        {"timeout_ms", 0, "'timeout_ms' must be from 1 to 600000 ms"},
        {"timeout_ms", 600001, "'timeout_ms' must be from 1 to 600000 ms"},
        {"offline_after", 1, ""},
        {"offline_after", 1000, ""},
        {"offline_after", 0, "'offline_after' must be from 1 to 1000"},
        {"offline_after", 1001, "'offline_after' must be from 1 to 1000"},
        {"command_ttl_ms", 100, ""},
        {"command_ttl_ms", 86400000, ""},
        {"command_ttl_ms", 99, "'command_ttl_ms' must be from 100 to 86400000 ms"},
        {"command_ttl_ms", 86400001, "'command_ttl_ms' must be from 100 to 86400000 ms"},
        {"read_back_ms", 0, ""},
        {"read_back_ms", 100, ""},
        {"read_back_ms", 86400000, ""},
        {"read_back_ms", 1, "'read_back_ms' must be 0 (off) or at least 100 ms"},
        {"read_back_ms", 99, "'read_back_ms' must be 0 (off) or at least 100 ms"},
        {"read_back_ms", -1, "'read_back_ms' must be from 0 to 86400000 ms"},
        {"read_back_ms", 86400001, "'read_back_ms' must be from 0 to 86400000 ms"},
        {"retries", 1LL << 40, "'retries' must be from 0 to 100"}, // not cut to an int first
    };
    // Each case builds its own plan, so one case's refusal cannot hide another case's result.
    for (const auto& c : cases) {
        const std::string text = kLine + "[gateway]\n" + c.key + " = " + std::to_string(c.value) +
                                 "\n[[module]]\naddress = 1\n";
        const plan::PlanRead read = plan::ReadPlan(text);
        const std::string what = std::string(c.key) + " = " + std::to_string(c.value);
        // Tests the first character, so an empty `error` string selects the accepted branch.
        if (*c.error == '\0') {
            ASSERT_TRUE(read.site) << what << ": " << read.errors.front().what;
            EXPECT_EQ(get.at(c.key)(read.site->gateway), c.value) << what;
        } else {
            ASSERT_EQ(read.errors.size(), 1u) << what;
            const std::string place = "5:" + std::to_string(std::string(c.key).size() + 4);
            EXPECT_EQ(plan::ErrorText("", read.errors[0]), ":" + place + ": " + c.error) << what;
        }
    }
}

// A prefix is one or more '/'-joined levels of ASCII letters, digits, '_' and '-'. Empty levels,
// leading or trailing slashes, the MQTT wildcards '+' and '#', spaces and non-ASCII letters are
// refused. A name is a single such word, so '/' and '.' are refused too. Taken values must be
// stored exactly as written.
TEST(Plan, GatewayTopicWords) {
    const struct {
        const char* key;
        const char* value;
        bool taken;
    } cases[] = {
        {"prefix", "relay", true},
        {"prefix", "site-a/floor_2/relays", true},
        {"prefix", "", false},
        {"prefix", "/relay", false},
        {"prefix", "relay/", false},
        {"prefix", "a//b", false},
        {"prefix", "relay/+", false},
        {"prefix", "relay/#", false},
        {"prefix", "relay line", false},
        {"prefix", "relais/küche", false},
        {"name", "Line_2-b", true},
        {"name", "", false},
        {"name", "a/b", false},
        {"name", "line.2", false},
        {"name", "+", false},
    };
    for (const auto& c : cases) {
        const plan::PlanRead read = plan::ReadPlan(kLine + "[gateway]\n" + c.key + " = \"" +
                                                   c.value + "\"\n[[module]]\naddress = 1\n");
        const std::string what = std::string(c.key) + " = \"" + c.value + "\"";
        EXPECT_EQ(read.site.has_value(), c.taken) << what;
        if (read.site) {
            const plan::Gateway& gateway = read.site->gateway;
            // Only the key under test is set, so the other field keeps its default and is not
            // compared.
            EXPECT_EQ(std::string(c.key) == "name" ? gateway.name : gateway.prefix, c.value);
        }
    }
}

// Non-ASCII text is allowed in comments and strings. In the switch's multi-line string, the
// backslash at the end of "ü \" removes that newline and the indent that follows, by TOML's
// line-ending backslash rule, which gives "ü Ж". The newline straight after the opening quotes is
// also dropped.
TEST(Plan, LabelsAndCommentsAreAnyText) {
    const plan::PlanRead read =
        plan::ReadPlan("# Küche, кухня\n" + kLine +
                       "[[module]]\naddress = 1\nlabel = \"厨房 "
                       "\\\"Ωmega\\\"\" # 厨房\n[[switch]]\naddress = 1\nlabel = \"\"\"门\n"
                       "ü \\\n  Ж\"\"\"\n");
    // The message streams only on failure, so `front()` is reached only when errors exist.
    ASSERT_TRUE(read.errors.empty()) << read.errors.front().what;
    EXPECT_EQ(read.site->modules[0].label, "厨房 \"Ωmega\"");
    EXPECT_EQ(read.site->switches[0].label, "门\nü Ж");
}

// An error with no place prints as "file: what", with no line or column.
TEST(Plan, AFileThatCannotBeReadIsAnErrorAtNoPlace) {
    const auto read = plan::ReadPlanFile("/nonexistent/site.toml");
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_EQ(plan::ErrorText("site.toml", read.errors[0]), "site.toml: cannot be read");
}

// A directory opens without a place, like a missing file, and is refused with the same text.
TEST(Plan, AFolderCannotBeRead) {
    const auto read = plan::ReadPlanFile(std::filesystem::temp_directory_path());
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_EQ(read.errors[0].what, "cannot be read");
}

// An empty file can be read: it is a plan that names nothing.
TEST(Plan, AnEmptyFileIsAnEmptyPlan) {
    // The file is removed before any assertion runs, so a failing check cannot leave it behind in
    // the temp directory.
    const auto path = std::filesystem::temp_directory_path() / "relay_console_empty_plan.toml";
    std::ofstream(path).close();
    const auto read = plan::ReadPlanFile(path);
    std::filesystem::remove(path);
    // Reading the empty file succeeds, and the plan itself is then refused at 1:1 as naming
    // nothing.
    ASSERT_EQ(read.errors.size(), 1u);
    EXPECT_EQ(plan::ErrorText("site.toml", read.errors[0]),
              "site.toml:1:1: the plan is empty: it names no line and no device");
}

} // namespace
