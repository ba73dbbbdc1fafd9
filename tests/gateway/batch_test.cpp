// Requests for one module made one frame: in the order they came the latest wins each channel,
// one that would put an interlocked pair on is refused and changes nothing, and only the
// winners that ask a channel on start its pulse.

#include "gateway/batch.h"
#include "gateway/module_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using gateway::Verdict;

struct Coalesced {
    const char* name;
    std::uint16_t states_before;
    std::vector<gateway::ChannelRequest> requests; // on, off; the module is not read
    std::uint16_t states;
    std::uint16_t switched_on;
    std::vector<Verdict> verdicts;
};

void PrintTo(const Coalesced& c, std::ostream* os) {
    *os << c.name;
}

gateway::ChannelRequest Ask(std::uint16_t on, std::uint16_t off) {
    return {1, on, off};
}

// Channels 1 and 2 drive a shutter up and down, 3 and 4 another.
plan::Module Shutters() {
    plan::Module module;
    module.address = 1;
    module.interlocks = {{1, 2}, {4, 3}};
    return module;
}

const Coalesced kCases[] = {
    {"OneRequest", 0x0100, {Ask(0x0011, 0x0100)}, 0x0011, 0x0011, {Verdict::Sent}},
    {"TheLatestWinsEachChannel",
     0x0000,
     {Ask(0x0030, 0), Ask(0, 0x0010), Ask(0x0040, 0), Ask(0x0040, 0)},
     0x0060,
     0x0060,
     {Verdict::Sent, Verdict::Sent, Verdict::Superseded, Verdict::Sent}},
    {"SupersededWhenEveryChannelIsNamedAgain",
     0x0000,
     {Ask(0x0010, 0x0020), Ask(0x0020, 0), Ask(0, 0x0010)},
     0x0020,
     0x0020,
     {Verdict::Superseded, Verdict::Sent, Verdict::Sent}},
    // Asking on a channel that is on already still restarts its pulse.
    {"OnAgainCountsAsSwitchedOn", 0x0010, {Ask(0x0010, 0)}, 0x0010, 0x0010, {Verdict::Sent}},
    // Off before on: one request moves a shutter from up to down.
    {"AShutterReversesInOneRequest",
     0x0001,
     {Ask(0x0002, 0x0001)},
     0x0002,
     0x0002,
     {Verdict::Sent}},
    {"AShutterReversesOverTwoRequests",
     0x0001,
     {Ask(0, 0x0001), Ask(0x0002, 0)},
     0x0002,
     0x0002,
     {Verdict::Sent, Verdict::Sent}},
    {"BothOfAPairAtOnce", 0x0000, {Ask(0x0003, 0)}, 0x0000, 0x0000, {Verdict::Refused}},
    {"OneOfAPairWhileTheOtherIsOn",
     0x0008,
     {Ask(0x0014, 0), Ask(0x0020, 0)},
     0x0028,
     0x0020,
     {Verdict::Refused, Verdict::Sent}},
    // A refused request changes nothing: the next is judged on the states before it.
    {"ARefusalChangesNothing",
     0x0000,
     {Ask(0x0001, 0), Ask(0x0002, 0), Ask(0x0002, 0x0001)},
     0x0002,
     0x0002,
     {Verdict::Superseded, Verdict::Refused, Verdict::Sent}},
    {"ARefusedRequestSupersedesNothing",
     0x0002,
     {Ask(0x0010, 0), Ask(0x0011, 0)},
     0x0012,
     0x0010,
     {Verdict::Sent, Verdict::Refused}},
    // Off is always allowed, with the pair on as it may be found.
    {"OffWithAPairFoundOn", 0x0003, {Ask(0, 0x0001)}, 0x0002, 0x0000, {Verdict::Sent}},
    {"OnElsewhereWithAPairFoundOn", 0x0003, {Ask(0x0100, 0)}, 0x0103, 0x0100, {Verdict::Sent}},
    {"NoRequests", 0x00F0, {}, 0x00F0, 0x0000, {}},
};

class Coalescing : public ::testing::TestWithParam<Coalesced> {};

TEST_P(Coalescing, GivesTheFrameAndAVerdictPerRequest) {
    const Coalesced& c = GetParam();
    const gateway::Batch batch = gateway::Coalesce(c.states_before, Shutters(), c.requests);
    EXPECT_EQ(batch.states, c.states);
    EXPECT_EQ(batch.switched_on, c.switched_on);
    std::vector<Verdict> verdicts;
    for (const gateway::Judged& judged : batch.judged) {
        verdicts.push_back(judged.verdict);
        EXPECT_EQ(judged.reason.empty(), judged.verdict == Verdict::Sent);
    }
    EXPECT_EQ(verdicts, c.verdicts);
    const bool any_sent =
        std::find(c.verdicts.begin(), c.verdicts.end(), Verdict::Sent) != c.verdicts.end();
    EXPECT_EQ(batch.Sends(), any_sent);
}

INSTANTIATE_TEST_SUITE_P(Cases, Coalescing, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Coalesce, ReasonsNameTheInterlock) {
    const std::vector<gateway::ChannelRequest> requests{Ask(0x0003, 0), Ask(0x0004, 0),
                                                        Ask(0x0010, 0), Ask(0x0010, 0)};
    // Channel 4 on: the pair (4, 3) is written the other way round in the plan.
    const gateway::Batch batch = gateway::Coalesce(0x0008, Shutters(), requests);
    ASSERT_EQ(batch.judged.size(), 4u);
    EXPECT_EQ(batch.judged[0].reason, "channels 1 and 2 are interlocked: never on together");
    EXPECT_EQ(batch.judged[1].reason, "channel 4 is on, and is interlocked with channel 3");
    EXPECT_EQ(batch.judged[2].reason,
              "superseded: a later command for the same channels came before the frame went out");
    EXPECT_EQ(batch.judged[3].verdict, Verdict::Sent);

    const gateway::Batch up = gateway::Coalesce(0x0002, Shutters(), std::vector{Ask(0x0001, 0)});
    EXPECT_EQ(up.judged[0].reason, "channel 2 is on, and is interlocked with channel 1");
    const gateway::Batch down = gateway::Coalesce(0x0001, Shutters(), std::vector{Ask(0x0002, 0)});
    EXPECT_EQ(down.judged[0].reason, "channel 1 is on, and is interlocked with channel 2");
}

TEST(Stats, CountsExchangesAndRoundTrips) {
    gateway::Stats stats;
    EXPECT_EQ(stats.Json(),
              "{\"exchanges\":0,\"answered\":0,\"retries\":0,\"lost\":0,\"round_trip_ms\":null}");
    stats.Add(1, 12.04);
    stats.Add(3, std::nullopt); // three attempts, no answer
    stats.Add(2, 4.0);
    stats.Add(1, 7.31);
    stats.Add(4, std::nullopt);
    EXPECT_EQ(stats.Json(), "{\"exchanges\":5,\"answered\":3,\"retries\":6,\"lost\":2,"
                            "\"round_trip_ms\":{\"min\":4.0,\"median\":7.3,\"max\":12.0}}");
}

TEST(Stats, KeepsOnlyTheLatestRoundTrips) {
    gateway::Stats stats;
    stats.Add(1, 0.5);
    stats.Add(1, 900.0);
    for (int i = 0; i < 999; ++i) {
        stats.Add(1, 3.0);
    }
    // The first is gone, the second still counts.
    EXPECT_EQ(stats.Json(), "{\"exchanges\":1001,\"answered\":1001,\"retries\":0,\"lost\":0,"
                            "\"round_trip_ms\":{\"min\":3.0,\"median\":3.0,\"max\":900.0}}");
}

TEST(ModuleState, PublishesOnlyConfirmedStates) {
    gateway::ModuleState module;
    module.states = 0x0004; // filled in, not confirmed
    EXPECT_EQ(module.StateText(3), "None");
    module.Confirm(0x0003, 0x00F1);
    EXPECT_EQ(module.StateText(1), "ON");
    EXPECT_EQ(module.StateText(2), "OFF");
    EXPECT_EQ(module.StateText(3), "None");
    EXPECT_EQ(module.states, 0x0005); // channels not confirmed keep what they had
    module.Forget(0x0001);
    EXPECT_EQ(module.StateText(1), "None");
    EXPECT_EQ(module.StateText(2), "OFF");
}

} // namespace
