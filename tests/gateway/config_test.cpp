// What the gateway runs with: the plan, the line's name in topics, the command line over the plan,
// and a credentials file only its owner and group can read.

#include "gateway/config.h"
#include "tests/support/temp_folder.h"
#include "tool/sha256.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kPlan = "[line]\nport = \"COM3\"\nbaud = 9600\n[[module]]\naddress = 1\n";

class Config : public ::testing::Test {
  protected:
    // The plan written under `name` in the test's folder; its path.
    std::string Write(const std::string& name, const std::string& text) {
        const auto path = folder.path() / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before LoadConfig opens it.
        std::ofstream(path) << text;
        return path.string();
    }

    test_support::TempFolder folder{"gateway_config"};
};

// Without a [gateway] table the name is the file's stem, 'east-wing_2', and base and client id are
// built from it. The broker defaults to localhost on 1883 without TLS, and the hash is of the
// file's text exactly as written.
TEST_F(Config, TheLineIsNamedAfterThePlanFile) {
    const std::string plan = Write("east-wing_2.toml", kPlan);
    const gateway::Loaded loaded = gateway::LoadConfig(plan, {});
    ASSERT_TRUE(loaded.config) << loaded.errors.front();
    const gateway::Config& config = *loaded.config;
    EXPECT_EQ(config.name, "east-wing_2");
    EXPECT_EQ(config.base, "relay/east-wing_2");
    EXPECT_EQ(config.client_id, "relay-gateway-east-wing_2");
    EXPECT_FALSE(config.broker.tls);
    EXPECT_EQ(config.broker.host, "localhost");
    EXPECT_EQ(config.broker.port, 1883);
    EXPECT_EQ(config.site.port, "COM3");
    EXPECT_EQ(config.plan_sha256, tool::Sha256Hex(kPlan));
}

// The table's name and prefix replace the file stem, so 'my site' with its space is never used,
// and base is prefix, '/', name. An mqtts URL turns TLS on with port 8883 by default, and the
// brackets of an IPv6 host are dropped.
TEST_F(Config, TheGatewayTableNamesTheLine) {
    const std::string plan =
        Write("my site.toml", kPlan + "[gateway]\nbroker = \"mqtts://[::1]\"\nprefix = "
                                      "\"b/east\"\nname = \"line2\"\nclient_id = \"gw\"\n");
    const gateway::Loaded loaded = gateway::LoadConfig(plan, {});
    ASSERT_TRUE(loaded.config) << loaded.errors.front();
    EXPECT_EQ(loaded.config->base, "b/east/line2");
    EXPECT_EQ(loaded.config->client_id, "gw");
    EXPECT_TRUE(loaded.config->broker.tls);
    EXPECT_EQ(loaded.config->broker.host, "::1");
    EXPECT_EQ(loaded.config->broker.port, 8883);
}

// A file name that cannot be a topic level is refused where a name would be given.
TEST_F(Config, AFileNameOfNoTopicNeedsAName) {
    const std::string bare = Write("my site.toml", kPlan);
    EXPECT_EQ(gateway::LoadConfig(bare, {}).errors,
              std::vector<std::string>{bare +
                                       ":1:1: the file's name \"my site\" cannot name the line in "
                                       "topics (letters, digits, '_' and '-' only): give "
                                       "[gateway] a name"});
    const std::string table = Write("my.site.toml", kPlan + "\n[gateway]\nretries = 1\n");
    const auto errors = gateway::LoadConfig(table, {}).errors;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(table + ":7:1: the file's name \"my.site\"")) << errors[0];
}

TEST_F(Config, TheCommandLineGoesOverThePlan) {
    const std::string plan = Write("line.toml", kPlan);
    // overrides holds broker, then port. com is the COM number in the port, 0 for a device path:
    // ':1884' keeps COM3 from the plan, and 'com4' comes out as 'COM4' and 4. A bad value is
    // reported under its flag.
    const struct {
        gateway::Overrides overrides;
        const char* port;
        int com;
        int broker_port;
        const char* error; // empty: loaded
    } cases[] = {
        {{"mqtt://broker:1884", ""}, "COM3", 3, 1884, ""},
        {{"", "/dev/serial/by-id/usb-x"}, "/dev/serial/by-id/usb-x", 0, 1883, ""},
        {{"", "com4"}, "COM4", 4, 1883, ""},
        {{"tcp://broker", ""},
         "",
         0,
         0,
         "--broker: broker \"tcp://broker\" is no address such as \"mqtt://host:1883\" or "
         "\"mqtts://host:8883\""},
        {{"", "ttyUSB0"},
         "",
         0,
         0,
         "--port: \"ttyUSB0\" is no COM port such as \"COM3\" and no device path"},
    };
    for (const auto& c : cases) {
        const gateway::Loaded loaded = gateway::LoadConfig(plan, c.overrides);
        const std::string what = c.overrides.broker + " " + c.overrides.port;
        // A non-empty error marks a case that must fail with exactly that one message and no
        // config.
        if (*c.error != '\0') {
            EXPECT_EQ(loaded.errors, std::vector<std::string>{c.error}) << what;
            EXPECT_FALSE(loaded.config) << what;
            continue;
        }
        ASSERT_TRUE(loaded.config) << what << ": " << loaded.errors.front();
        EXPECT_EQ(loaded.config->site.port, c.port) << what;
        EXPECT_EQ(loaded.config->site.com, c.com) << what;
        EXPECT_EQ(loaded.config->broker.port, c.broker_port) << what;
    }
}

TEST_F(Config, CredentialsOnlyTheirOwnerAndGroupCanRead) {
    const auto credentials = (folder.path() / "credentials").string();
    const std::string plan = Write(
        "line.toml", kPlan + "[gateway]\nname = \"l\"\ncredentials = \"" + credentials + "\"\n");
    const std::string place = plan + ":8:15: credentials file " + credentials;
    const struct {
        const char* text; // nullptr: no file
        mode_t mode;
        const char* user;
        const char* password;
        std::string error;
    } cases[] = {
        {"gateway\r\nsecret\r\n", 0640, "gateway", "secret", ""},
        {"gateway", 0600, "gateway", "", ""},
        {"gateway\nsecret\n", 0644, "", "",
         place + " can be read by every user of this machine: chmod o-r it first"},
        {"\nsecret\n", 0600, "", "", place + " must hold the user on its first line"},
        {nullptr, 0600, "", "", place + " cannot be read"},
    };
    for (const auto& c : cases) {
        // Removed first so that the nullptr case finds no file left over from the case before it.
        std::filesystem::remove(credentials);
        if (c.text != nullptr) {
            std::ofstream(credentials) << c.text;
            // The mode is set after writing, since the file is created with whatever the process
            // umask allows.
            ASSERT_EQ(chmod(credentials.c_str(), c.mode), 0);
        }
        const gateway::Loaded loaded = gateway::LoadConfig(plan, {});
        if (!c.error.empty()) {
            EXPECT_EQ(loaded.errors, std::vector<std::string>{c.error});
            continue;
        }
        ASSERT_TRUE(loaded.config) << loaded.errors.front();
        EXPECT_EQ(loaded.config->user, c.user);
        EXPECT_EQ(loaded.config->password, c.password);
    }
}

// Errors in plan values carry file, line and column, and 7:11 is the '-' of -1. An unreadable
// ca_file is reported with the plan's path only.
TEST_F(Config, PlanErrorsComeFirstInPlace) {
    const std::string plan = Write("line.toml", kPlan + "[gateway]\nretries = -1\n");
    EXPECT_EQ(gateway::LoadConfig(plan, {}).errors,
              std::vector<std::string>{plan + ":7:11: 'retries' must be from 0 to 100"});
    const std::string ca = Write("ca.toml", kPlan + "[gateway]\nca_file = \"/nonexistent/ca\"\n");
    EXPECT_EQ(gateway::LoadConfig(ca, {}).errors,
              std::vector<std::string>{ca + ": ca_file /nonexistent/ca cannot be read"});
}

} // namespace
