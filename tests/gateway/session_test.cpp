// relay-gateway as a process between a real Mosquitto broker and relay-bus-sim on a
// pseudo-terminal: what the building sends, what the line carries, and what comes back.

#include "tests/support/mqtt_broker.h"
#include "tests/support/process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_port_line.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::Received;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kBase = "relay/hall/";

class GatewaySession : public ::testing::Test {
  protected:
    void SetUp() override {
        broker = std::make_unique<test_support::Broker>(folder.path());
        peer = std::make_unique<test_support::MqttPeer>(broker->port());
    }

    void TearDown() override {
        if (HasFailure() && gateway) {
            std::cerr << "relay-gateway's standard error:\n" << gateway->Stderr();
            std::cerr << "the broker's log:\n" << broker->Log();
        }
    }

    // Starts the simulator with these options; its COM port ("COM90").
    std::string StartSim(const std::vector<std::string>& args) {
        sim = std::make_unique<test_support::Process>(RELAY_BUS_SIM_PATH, args, folder.path());
        const auto first = sim->ReadLine();
        const auto port = first ? test_support::ParseSimPortLine(*first) : std::nullopt;
        EXPECT_TRUE(port) << first.value_or("") << sim->Stderr();
        com = "COM" + std::to_string(port ? port->com : 0);
        return com;
    }

    // A plan of the line named "hall" on the given modules; `gateway_keys` adds to [gateway].
    std::string Plan(const std::string& modules, const std::string& gateway_keys = "",
                     const std::string& name = "hall.toml") {
        const fs::path path = folder.path() / name;
        std::ofstream(path) << "[line]\nport = \"COM1\"\nbaud = 9600\n\n[gateway]\nname = "
                               "\"hall\"\ncommand_ttl_ms = 1500\n"
                            << gateway_keys << "\n"
                            << modules;
        return path.string();
    }

    // Starts the gateway on the simulator's port and the test's broker; waits until it is online.
    void StartGateway(const std::string& plan, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{plan, "--broker", broker->Url(), "--port", com};
        args.insert(args.end(), extra.begin(), extra.end());
        const std::size_t from = peer->Count();
        gateway = std::make_unique<test_support::Process>(RELAY_GATEWAY_PATH, args, folder.path());
        ASSERT_GE(peer->WaitFor(std::string(kBase) + "status", "\"online\"", from), 0)
            << gateway->Stderr();
    }

    // Publishes a request and waits for its result: the result's JSON, or "" without one.
    std::string Ask(const std::string& topic, const std::string& payload) {
        const std::size_t from = peer->Count();
        peer->Publish(kBase + topic, payload);
        return ResultFor(topic, from);
    }
    std::string ResultFor(const std::string& topic, std::size_t from) {
        const int at =
            peer->WaitFor(std::string(kBase) + "result", "{\"topic\":\"" + topic + "\"", from);
        return at < 0 ? "" : peer->All()[static_cast<std::size_t>(at)].payload;
    }
    // The latest payload on `topic` (below the base); "" when none came.
    std::string Latest(const std::string& topic) {
        std::string latest;
        for (const Received& r : peer->All()) {
            if (r.topic == kBase + topic) {
                latest = r.payload;
            }
        }
        return latest;
    }
    // Waits until `topic` (below the base) carries `payload`.
    bool Sees(const std::string& topic, const std::string& payload, std::size_t from = 0) {
        return peer->WaitFor(
                   [&](const Received& r) {
                       return r.topic == kBase + topic && r.payload == payload;
                   },
                   from) >= 0;
    }

    // The simulator's lines so far that match `pattern`.
    std::vector<std::string> SimLines(const std::string& pattern) {
        std::vector<std::string> lines;
        const std::regex matching(pattern);
        for (const std::string& line : sim->Lines()) {
            if (std::regex_search(line, matching)) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    int StopGateway() {
        gateway->Signal(SIGTERM);
        return gateway->Wait();
    }

    test_support::TempFolder folder{"gateway_session"};
    // Where the gateway keeps the states it confirmed: the test's own.
    test_support::ScopedEnv state_directory{"STATE_DIRECTORY", (folder.path() / "state").string()};
    std::unique_ptr<test_support::Broker> broker;
    std::unique_ptr<test_support::MqttPeer> peer;
    std::unique_ptr<test_support::Process> sim;
    std::unique_ptr<test_support::Process> gateway;
    std::string com;
};

TEST_F(GatewaySession, SwitchesChannelsAndSaysHowEachCommandWent) {
    StartSim({"--modules", "1,2", "--switches", "9"});
    StartGateway(Plan("[[module]]\naddress = 1\ninterlock = [[1, 2]]\npulse_ms = { 5 = 200 }\n"
                      "[[module]]\naddress = 2\nchannels = \"1-4\"\n"));
    // Nothing is written at start: the states are unknown until a module confirms them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(SimLines("^module").empty());
    EXPECT_EQ(Latest("module/1/channel/1"), "None");
    EXPECT_EQ(Latest("module/2/available"), "online");
    EXPECT_EQ(Latest("module/2/channel/5"), ""); // not in use: no topic

    const std::string on = Ask("module/1/channel/1/set", "ON");
    EXPECT_THAT(on, HasSubstr("\"outcome\":\"answered\""));
    EXPECT_THAT(on, HasSubstr("\"start\":\"off\""));
    EXPECT_THAT(on, HasSubstr("\"round_trip_ms\":"));
    EXPECT_TRUE(Sees("module/1/channel/1", "ON"));
    EXPECT_EQ(Latest("module/1/channel/3"), "OFF");
    EXPECT_THAT(SimLines("^module 1:"), testing::ElementsAre("module 1: on 1, enabled 1-16"));

    // The interlock: 2 is refused while 1 is on, nothing sent; one message reverses them.
    EXPECT_THAT(Ask("module/1/channel/2/set", "ON"),
                HasSubstr("\"outcome\":\"refused\",\"reason\":\"channel 1 is on, and is "
                          "interlocked with channel 2\""));
    EXPECT_EQ(SimLines("^module 1:").size(), 1u);
    EXPECT_THAT(Ask("module/1/set", R"({"on":[2],"off":[1]})"),
                HasSubstr("\"outcome\":\"answered\""));
    EXPECT_TRUE(Sees("module/1/channel/2", "ON"));
    EXPECT_EQ(Latest("module/1/channel/1"), "OFF");

    // A pulse channel is switched off again by the gateway, confirmed like any write.
    const std::size_t before_pulse = peer->Count();
    EXPECT_THAT(Ask("module/1/channel/5/set", "ON"), HasSubstr("answered"));
    EXPECT_THAT(ResultFor("module/1/channel/5/pulse", before_pulse),
                HasSubstr("\"outcome\":\"answered\""));
    EXPECT_TRUE(Sees("module/1/channel/5", "OFF", before_pulse));

    // What is not understood gets a reason and sends nothing.
    const std::size_t frames = SimLines("^module").size();
    for (const auto& [topic, payload, reason] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"module/1/channel/1/set", "maybe", "send ON or OFF"},
             {"module/2/channel/9/set", "ON", "channel 9 is not in use on module 2"},
             {"module/7/channel/1/set", "ON", "no module of the plan answers at"},
             {"module/1/set", R"({"on":[1],"off":[1]})", "asked both on and off"},
             {"module/1/set", R"({"on":[1)", "not understood"},
             {"scene/51/trigger", "", "outside 1 to 50"}}) {
        EXPECT_THAT(Ask(topic, payload), HasSubstr(reason)) << topic << " " << payload;
    }
    EXPECT_EQ(SimLines("^module").size(), frames);
    const auto stats = Latest("module/1/stats");
    EXPECT_THAT(stats, HasSubstr("\"lost\":0"));
    EXPECT_EQ(StopGateway(), 0);
    EXPECT_TRUE(Sees("status", "{\"state\":\"offline\"}"));
}

TEST_F(GatewaySession, CommandsThatWaitTogetherGoOutAsOneFrame) {
    // While module 1 takes its time, everything for module 2 queues up behind it.
    StartSim({"--modules", "1,2", "--switches", "9", "--answer-delay", "150"});
    StartGateway(Plan("[[module]]\naddress = 1\n[[module]]\naddress = 2\n", "timeout_ms = 1000\n"));
    const std::size_t from = peer->Count();
    peer->Publish(std::string(kBase) + "module/1/channel/1/set", "ON");
    ASSERT_GE(peer->WaitFor(std::string(kBase) + "module/1/channel/1/set", "ON", from), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    peer->Publish(std::string(kBase) + "module/2/channel/2/set", "ON");
    for (int channel = 3; channel <= 16; ++channel) {
        peer->Publish(std::string(kBase) + "module/2/channel/" + std::to_string(channel) + "/set",
                      channel % 2 == 0 ? "ON" : "OFF");
    }
    peer->Publish(std::string(kBase) + "module/2/channel/2/set", "OFF"); // the latest wins
    EXPECT_THAT(ResultFor("module/2/channel/16/set", from), HasSubstr("\"outcome\":\"answered\""));
    EXPECT_THAT(ResultFor("module/2/channel/2/set", from), HasSubstr("\"outcome\":\"superseded\""));
    EXPECT_TRUE(Sees("module/2/channel/2", "OFF", from));
    EXPECT_THAT(SimLines("^module 2:"),
                testing::ElementsAre("module 2: on 4 6 8 10 12 14 16, enabled 1-16"))
        << gateway->Stderr();
}

TEST_F(GatewaySession, TheFirstCommandTakesTheOtherChannelsFromWhereThePlanSays) {
    StartSim({"--modules", "1,2,3", "--switches", "9", "--modbus-reads"});
    const std::string plan = Plan("[[module]]\naddress = 1\npower_on = \"3\"\n"
                                  "[[module]]\naddress = 2\nstart = \"last\"\n"
                                  "[[module]]\naddress = 3\nread_back_ms = 60000\n");
    StartGateway(plan, {});
    // Module 3 is read back at once (a read, not a write); the others stay unknown.
    EXPECT_TRUE(Sees("module/3/channel/1", "OFF"));
    EXPECT_TRUE(Sees("module/1/channel/3", "None"));
    EXPECT_TRUE(SimLines("module [12]: on").empty());

    EXPECT_THAT(Ask("module/1/channel/1/set", "ON"), HasSubstr("\"start\":\"power_on\""));
    EXPECT_TRUE(Sees("module/1/channel/3", "ON"));
    EXPECT_THAT(Ask("module/3/channel/1/set", "ON"), Not(HasSubstr("\"start\"")));
    EXPECT_THAT(Ask("module/2/channel/4/set", "ON"),
                HasSubstr("\"start\":\"last (none kept: off)\""));
    EXPECT_EQ(StopGateway(), 0);

    // Started again, module 2 goes on from what was last confirmed.
    const std::size_t restarted = peer->Count();
    StartGateway(plan, {});
    EXPECT_TRUE(Sees("module/2/channel/4", "None", restarted));
    EXPECT_THAT(Ask("module/2/channel/5/set", "ON"), HasSubstr("\"start\":\"last\""));
    EXPECT_TRUE(Sees("module/2/channel/4", "ON"));
    EXPECT_THAT(SimLines("^module 2:"), testing::ElementsAre("module 2: on 4, enabled 1-16",
                                                             "module 2: on 4 5, enabled 1-16"));
}

TEST_F(GatewaySession, ASilentModuleGoesOfflineAndAVanishedLineComesBack) {
    StartSim({"--modules", "1,2", "--switches", "9", "--silent", "2"});
    const std::string sim_com = com;
    StartGateway(Plan("[[module]]\naddress = 1\n[[module]]\naddress = 2\n",
                      "offline_after = 2\nretries = 0\ntimeout_ms = 50\n"));
    EXPECT_THAT(Ask("module/2/channel/1/set", "ON"), HasSubstr("\"outcome\":\"no_answer\""));
    EXPECT_EQ(Latest("module/2/available"), "online");
    EXPECT_EQ(Latest("module/2/channel/1"), "None");
    EXPECT_THAT(Ask("module/2/channel/1/set", "ON"), HasSubstr("no_answer"));
    EXPECT_TRUE(Sees("module/2/available", "offline"));

    // The adapter goes: every module offline, and a command is answered with why, in time.
    sim->Signal(SIGTERM);
    sim->Wait();
    EXPECT_TRUE(Sees("module/1/available", "offline"));
    EXPECT_THAT(Ask("module/1/channel/1/set", "ON"),
                HasSubstr("\"outcome\":\"failed\",\"reason\":\"the line was not available"));
    // It comes back on the same port: the next answer brings the module online.
    StartSim({"--com", sim_com.substr(3), "--modules", "1,2", "--switches", "9"});
    std::size_t from = peer->Count();
    std::string result;
    for (int attempt = 0; attempt < 20 && result.find("answered") == std::string::npos; ++attempt) {
        from = peer->Count();
        result = Ask("module/1/channel/1/set", "ON");
    }
    EXPECT_THAT(result, HasSubstr("\"outcome\":\"answered\""));
    EXPECT_TRUE(Sees("module/1/available", "online", from));
}

TEST_F(GatewaySession, TheBrokerGoingAwayAndComingBack) {
    StartSim({"--modules", "1", "--switches", "9"});
    StartGateway(Plan("[[module]]\naddress = 1\n"));
    EXPECT_THAT(Ask("module/1/channel/1/set", "ON"), HasSubstr("answered"));
    peer.reset();
    broker->Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    broker->Start(); // empty: nothing retained survives it
    peer = std::make_unique<test_support::MqttPeer>(broker->port());
    // The gateway connects again and publishes what it knows.
    EXPECT_GE(peer->WaitFor(std::string(kBase) + "status", "\"online\""), 0);
    EXPECT_TRUE(Sees("module/1/channel/1", "ON"));
    EXPECT_THAT(Ask("module/1/channel/2/set", "ON"), HasSubstr("answered"));
}

TEST_F(GatewaySession, WhatAnotherMasterAndTheModulesDoIsSeen) {
    // Another console on the pair switches module 1 and triggers scene 2; module 1 loses a
    // channel behind everyone's back, which only a read-back can see.
    const fs::path foreign = folder.path() / "foreign.txt";
    std::ofstream(foreign) << "# a second console\n"
                              "800 01 10 00 1F 00 03 06 FF FF 00 05 00 C9\n"
                              "1400 00 10 00 07 00 02 04 00 02 00 01\n";
    StartSim({"--modules", "1,2,3", "--switches", "9", "--modbus-reads", "--foreign",
              foreign.string(), "--flip", "3:4@2000"});
    StartGateway(Plan("[[module]]\naddress = 1\n"
                      "[[module]]\naddress = 2\n[[module.scene]]\nnumber = 2\non = \"2\"\n"
                      "enabled = \"all\"\n"
                      "[[module]]\naddress = 3\nread_back_ms = 200\n"));
    EXPECT_TRUE(Sees("module/1/channel/3", "ON"));
    EXPECT_EQ(Latest("module/1/channel/2"), "OFF");
    // The trigger: module 2 holds scene 2 in the plan; module 1 may hold one the plan does not.
    EXPECT_TRUE(Sees("module/2/channel/2", "ON"));
    EXPECT_TRUE(Sees("module/1/channel/3", "None"));
    EXPECT_TRUE(Sees("module/3/channel/4", "ON"));
    EXPECT_TRUE(SimLines("^module [12]: on").empty()); // the gateway itself wrote nothing
}

TEST_F(GatewaySession, SighupReadsThePlanAgainAndKeepsAGoodOneOverABrokenOne) {
    StartSim({"--modules", "1", "--switches", "9"});
    const std::string plan = Plan("[[module]]\naddress = 1\nchannels = \"1-4\"\n");
    StartGateway(plan);
    EXPECT_THAT(Ask("module/1/channel/6/set", "ON"), HasSubstr("is not in use"));

    Plan("[[module]]\naddress = 1\nchannels = \"1-8\"\n");
    std::size_t from = peer->Count();
    gateway->Signal(SIGHUP);
    ASSERT_GE(peer->WaitFor(std::string(kBase) + "status", "\"online\"", from), 0);
    EXPECT_THAT(Ask("module/1/channel/6/set", "ON"), HasSubstr("answered"));

    Plan("[[module]]\naddress = 1\nchannels = \"1-8\"\npulse_ms = { 9 = 100 }\n");
    gateway->Signal(SIGHUP);
    EXPECT_THAT(Ask("module/1/channel/7/set", "ON"), HasSubstr("answered"));
    EXPECT_THAT(gateway->Stderr(), HasSubstr("hall.toml:"));
    EXPECT_THAT(gateway->Stderr(), HasSubstr("keeps the plan it runs with"));
    EXPECT_EQ(StopGateway(), 0);
}

TEST_F(GatewaySession, MaintenanceHandsTheLineToRelayCtl) {
    StartSim({"--modules", "1", "--switches", "9"});
    StartGateway(Plan("[[module]]\naddress = 1\n"));
    EXPECT_THAT(Ask("module/1/channel/1/set", "ON"), HasSubstr("answered"));
    std::size_t from = peer->Count();
    peer->Publish(std::string(kBase) + "maintenance/set", "ON");
    ASSERT_GE(peer->WaitFor(std::string(kBase) + "status", "\"maintenance\"", from), 0);
    EXPECT_THAT(Ask("module/1/channel/2/set", "ON"), HasSubstr("in maintenance"));

    test_support::Process ctl(
        RELAY_CTL_PATH, {"--port", com, "control", "--address", "1", "--on", "5"}, folder.path());
    EXPECT_EQ(ctl.Wait(), 0) << ctl.Stdout() << ctl.Stderr();

    from = peer->Count();
    peer->Publish(std::string(kBase) + "maintenance/set", "OFF");
    ASSERT_GE(peer->WaitFor(std::string(kBase) + "status", "\"online\"", from), 0);
    EXPECT_TRUE(Sees("module/1/channel/1", "None", from)); // relay-ctl may have changed it
    EXPECT_THAT(Ask("module/1/channel/2/set", "ON"), HasSubstr("answered"));
    EXPECT_THAT(SimLines("^module 1:"),
                testing::ElementsAre("module 1: on 1, enabled 1-16", "module 1: on 5, enabled 1-16",
                                     "module 1: on 2, enabled 1-16"));
}

} // namespace
