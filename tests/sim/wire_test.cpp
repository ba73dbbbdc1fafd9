// The simulated line in time, on made-up times: when a frame is heard, when its answer goes out,
// at which rate.

#include "sim/wire.h"

#include "bus/message.h"
#include "tests/fakes/hex_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace sim {

// For failure messages.
void PrintTo(const WireEvent& e, std::ostream* os) {
    // Names are looked up by the kind's integer value, so their order has to follow the order of
    // Kind's enumerators.
    static constexpr const char* kKinds[] = {"line", "heard", "answered", "foreign"};
    *os << kKinds[static_cast<int>(e.kind)] << " " << e.text;
    // Each byte is printed in hex, and std::dec is put back after it so that later output on the
    // same stream is not left in hex.
    for (const bus::Byte b : e.bytes) {
        *os << " " << std::hex << int(b) << std::dec;
    }
}

} // namespace sim

namespace {

using fakes::Hex;
using sim::WireEvent;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Kind = WireEvent::Kind;
using ::testing::ElementsAre;

// One hour past the clock's zero, so that test times can step a nanosecond back from it, as in
// `free - nanoseconds(1)`, and stay clear of the zero.
const sim::Time kStart = sim::Time{} + std::chrono::hours(1);
const bus::Frame kControl = Hex("01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69");
// The answer to kControl in the tests below: eight bytes, so paced it takes 8 byte times.
const bus::Frame kWritten = Hex("01 10 00 1F 00 03 B1 CE");
// Nine bytes long (the tests count 9 byte times for it); its answer is the frame itself, and once
// that answer is out the module moves to 19200.
const bus::Frame kSetBaud19200 =
    frame::CommandFrame(1, frame::kRelayHead, 0x03, std::vector<bus::Byte>{1});
// Nine bytes, answered with an echo of itself, as the tests expect.
const bus::Frame kSetInput = Hex("01 FD DF 04 01 00 C9 1B 58");

// 10 bits at 9600 and 19200 baud, as the wire counts them.
constexpr nanoseconds kByteAt9600{1'041'666};
constexpr nanoseconds kByteAt19200{520'833};
// 3.5 characters, the silence a foreign frame waits for.
constexpr nanoseconds kSilenceAt9600{3'645'833};
// 3.5 × 520,833.3 ns = 1,822,916.7 ns, cut to 1,822,916; at 9600 it is 3.5 × 1,041,666.7 =
// 3,645,833.
constexpr nanoseconds kSilenceAt19200{1'822'916};

// These build expected events. A Line carries only text and the other kinds only bytes, and Is
// compares both, so the part a kind does not use has to stay empty.
WireEvent Line(std::string text) {
    return {Kind::Line, std::move(text), {}};
}
WireEvent Heard(bus::Frame bytes) {
    return {Kind::Heard, {}, std::move(bytes)};
}
WireEvent Answered(bus::Frame bytes) {
    return {Kind::Answered, {}, std::move(bytes)};
}
WireEvent Foreign(bus::Frame bytes) {
    return {Kind::Foreign, {}, std::move(bytes)};
}

// Compares kind, text and bytes but not rate; a test that cares about the rate reads it from the
// event itself.
MATCHER_P(Is, expected, "") {
    return arg.kind == expected.kind && arg.text == expected.text && arg.bytes == expected.bytes;
}

// Bytes [from, to) of `f`; Part(f, 0, 14) and Part(f, 14, 15) together make up a 15-byte frame.
bus::Frame Part(const bus::Frame& f, std::size_t from, std::size_t to) {
    return {f.begin() + static_cast<long>(from), f.begin() + static_cast<long>(to)};
}

class WireTest : public ::testing::Test {
  protected:
    // Replaces any wire made earlier; the new wire works on the fixture's `devices`.
    sim::Wire& Start(sim::WireSettings settings) {
        wire = std::make_unique<sim::Wire>(devices, settings);
        return *wire;
    }
    // The state the bus keeps for module 1, read after Advance to see what the frames did to it.
    const sim::RelayModule& Module() const { return *devices.FindModule(1); }

    // With the rates modelled: what the wire must get right is which rate a frame has.
    sim::Bus devices{sim::DevicesAt(std::vector<bus::Byte>{1}, std::vector<bus::Byte>{1}),
                     {.rates = true}};
    // Declared after `devices`, so it is destroyed before the bus it was built on.
    std::unique_ptr<sim::Wire> wire;
};

// With no delay and no pacing, hearing, acting and answering all happen in the one Advance at the
// time of reading, and nothing is left due afterwards.
TEST_F(WireTest, UnpacedAFrameIsAnsweredAsSoonAsItIsRead) {
    auto& w = Start({});
    w.Receive(kStart, kControl, 9600);
    EXPECT_EQ(w.NextDue(), kStart);
    EXPECT_THAT(w.Advance(kStart),
                ElementsAre(Is(Heard(kControl)), Is(Line("module 1: on 1 3, enabled 1-16")),
                            Is(Answered(kWritten))));
    EXPECT_EQ(w.NextDue(), std::nullopt);
}

TEST_F(WireTest, AnswersWaitTheDelayAndOneAnother) {
    auto& w = Start({.answer_delay = milliseconds(20)});
    w.Receive(kStart, kControl, 9600);
    // The second frame is read at 5 ms, so its answer is due at 5 + 20 = 25 ms, behind the first
    // answer, which is due at 20 ms.
    w.Receive(kStart + milliseconds(5), kSetInput, 9600);
    EXPECT_THAT(w.Advance(kStart + milliseconds(5)),
                ElementsAre(Is(Heard(kControl)), Is(Line("module 1: on 1 3, enabled 1-16")),
                            Is(Heard(kSetInput)), Is(Line("module 1: input rocker switch"))));
    EXPECT_EQ(w.NextDue(), kStart + milliseconds(20));
    // At 19 ms no answer is due yet.
    EXPECT_THAT(w.Advance(kStart + milliseconds(19)), ::testing::IsEmpty());
    EXPECT_THAT(w.Advance(kStart + milliseconds(20)), ElementsAre(Is(Answered(kWritten))));
    EXPECT_THAT(w.Advance(kStart + milliseconds(25)), ElementsAre(Is(Answered(kSetInput))));
}

TEST_F(WireTest, PacedAFrameIsHeardOnceItsLastByteHasCrossedAndItsAnswerGoesOutByteByByte) {
    auto& w = Start({.paced = true});
    w.Receive(kStart, kControl, 9600);
    // Paced at 9600, the 15-byte frame has only 14 bytes across after 14 byte times; the module
    // has not acted, because the frame is not yet complete.
    EXPECT_THAT(w.Advance(kStart + 14 * kByteAt9600),
                ElementsAre(Is(Heard(Part(kControl, 0, 14)))));
    const sim::Time heard = kStart + 15 * kByteAt9600;
    EXPECT_EQ(w.NextDue(), heard);
    EXPECT_THAT(w.Advance(heard), ElementsAre(Is(Heard(Part(kControl, 14, 15))),
                                              Is(Line("module 1: on 1 3, enabled 1-16"))));
    // The answer starts with no delay, so its first byte lands one byte time after the frame was
    // heard.
    EXPECT_EQ(w.NextDue(), heard + kByteAt9600);
    // One nanosecond past three byte times shows that only whole bytes are reported: 3 of the 8.
    EXPECT_THAT(w.Advance(heard + 3 * kByteAt9600 + nanoseconds(1)),
                ElementsAre(Is(Answered(Part(kWritten, 0, 3)))));
    EXPECT_THAT(w.Advance(heard + 8 * kByteAt9600),
                ElementsAre(Is(Answered(Part(kWritten, 3, 8)))));
    EXPECT_EQ(w.NextDue(), std::nullopt);
}

TEST_F(WireTest, PacedBytesReadTogetherCrossOneAfterAnother) {
    auto& w = Start({.paced = true});
    w.Receive(kStart, Part(kControl, 0, 10), 9600);
    // Read later, but they cross behind the first ten.
    w.Receive(kStart + kByteAt9600, Part(kControl, 10, 15), 9600);
    EXPECT_THAT(w.Advance(kStart + 14 * kByteAt9600),
                ElementsAre(Is(Heard(Part(kControl, 0, 14)))));
    EXPECT_THAT(
        w.Advance(kStart + 15 * kByteAt9600),
        ElementsAre(Is(Heard(Part(kControl, 14, 15))), Is(Line("module 1: on 1 3, enabled 1-16"))));
}

TEST_F(WireTest, AFrameHasTheRateItsFirstByteWasReadAt) {
    auto& w = Start({});
    // The first four bytes arrive at 19200, so the whole frame counts as sent at that rate; the
    // module, at 9600, does not hear it.
    w.Receive(kStart, Part(kControl, 0, 4), 19200);
    w.Receive(kStart + milliseconds(1), Part(kControl, 4, 15), 9600);
    // Heard in two pieces, each at its own rate (a tap's reader hears each as it was sent).
    const auto events = w.Advance(kStart + milliseconds(1));
    EXPECT_THAT(events,
                ElementsAre(Is(Heard(Part(kControl, 0, 4))), Is(Heard(Part(kControl, 4, 15))),
                            Is(Line("module 1: not heard (sent at 19200 baud, listens at "
                                    "9600)"))));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].rate, 19200u);
    EXPECT_EQ(events[1].rate, 9600u);
    // A whole frame at 9600 afterwards is answered as usual, so the mixed-rate frame left nothing
    // behind.
    w.Receive(kStart + milliseconds(2), kControl, 9600);
    EXPECT_THAT(w.Advance(kStart + milliseconds(2)),
                ElementsAre(Is(Heard(kControl)), Is(Line("module 1: on 1 3, enabled 1-16")),
                            Is(Answered(kWritten))));
}

TEST_F(WireTest, SetBaudMovesTheModuleOnlyOnceItsAnswerHasGoneOutAtTheOldRate) {
    auto& w = Start({.paced = true, .answer_delay = milliseconds(10)});
    w.Receive(kStart, kSetBaud19200, 9600);
    // The 9-byte frame is complete after 9 byte times at 9600.
    const sim::Time heard = kStart + 9 * kByteAt9600;
    w.Advance(heard);
    // The new baud index is stored as soon as the frame is heard, but the rate stays at 9600 until
    // the answer has crossed.
    EXPECT_EQ(Module().baud_index, 1);
    EXPECT_EQ(Module().rate, 9600u);

    // The frame was heard, then the 10 ms delay passes, then 9 answer bytes cross at the old rate;
    // only when the last of them is out does the rate change.
    const sim::Time answered = heard + milliseconds(10) + 9 * kByteAt9600;
    EXPECT_THAT(w.Advance(answered - nanoseconds(1)),
                ElementsAre(Is(Answered(Part(kSetBaud19200, 0, 8)))));
    EXPECT_EQ(Module().rate, 9600u);
    EXPECT_THAT(w.Advance(answered), ElementsAre(Is(Answered(Part(kSetBaud19200, 8, 9)))));
    EXPECT_EQ(Module().rate, 19200u);

    // Now it hears only 19200, and answers at that pace.
    w.Receive(answered, kControl, 9600);
    // A 15-byte frame at 9600 takes 15 × 1,041,666 ns, and the module at 19200 does not hear it.
    const sim::Time not_heard = answered + 15 * kByteAt9600;
    EXPECT_THAT(
        w.Advance(not_heard),
        ::testing::Contains(Is(Line("module 1: not heard (sent at 9600 baud, listens at 19200)"))));
    w.Receive(not_heard, kControl, 19200);
    const sim::Time heard_fast = not_heard + 15 * kByteAt19200;
    w.Advance(heard_fast);
    // After the 10 ms delay, the 8-byte answer crosses at 19200, in 8 × 520,833 ns.
    EXPECT_THAT(w.Advance(heard_fast + milliseconds(10) + 8 * kByteAt19200),
                ElementsAre(Is(Answered(kWritten))));
}

TEST_F(WireTest, ABroadcastSetBaudMovesTheModulesAtOnce) {
    auto& w = Start({.answer_delay = milliseconds(10)});
    // Address 0 with data {2}: the test expects every module to move to 38400.
    w.Receive(kStart, frame::CommandFrame(0, frame::kRelayHead, 0x03, std::vector<bus::Byte>{2}),
              9600);
    w.Advance(kStart);
    // The move shows after a single Advance at kStart, without the 10 ms answer delay.
    EXPECT_EQ(Module().rate, 38400u);
}

TEST_F(WireTest, TheQuietGapEndsAFrameCutShort) {
    auto& w = Start({});
    w.Receive(kStart, Part(kControl, 0, 5), 9600);
    EXPECT_THAT(w.Advance(kStart), ElementsAre(Is(Heard(Part(kControl, 0, 5)))));
    // Only 5 of 15 bytes came in, so the next thing due is the quiet gap that gives the frame up.
    EXPECT_EQ(w.NextDue(), kStart + sim::Wire::kQuietGap);
    EXPECT_THAT(w.Advance(kStart + sim::Wire::kQuietGap - nanoseconds(1)), ::testing::IsEmpty());
    EXPECT_THAT(w.Advance(kStart + sim::Wire::kQuietGap),
                ElementsAre(Is(Line("incomplete frame: 01 10 00 1F 00 (dropped)"))));
    w.Receive(kStart + milliseconds(60), kControl, 9600);
    // A whole frame read after the drop is answered, so none of the dropped bytes stick to it.
    EXPECT_THAT(w.Advance(kStart + milliseconds(60)), ::testing::Contains(Is(Answered(kWritten))));
}

// Another master's frame: the client hears it, the devices act on it at its rate and answer it,
// and their lines say whose frame it was.
TEST_F(WireTest, AForeignFrameIsHeardByTheClientAndTheDevicesAndAnswered) {
    auto& w = Start({});
    // Its time is in the future, so nothing happens before 10 ms.
    w.SendForeign(kStart + milliseconds(10), kControl, 9600);
    EXPECT_EQ(w.NextDue(), kStart + milliseconds(10));
    EXPECT_THAT(w.Advance(kStart + milliseconds(10) - nanoseconds(1)), ::testing::IsEmpty());
    EXPECT_THAT(w.Advance(kStart + milliseconds(10)),
                ElementsAre(Is(Foreign(kControl)),
                            Is(Line("foreign: module 1: on 1 3, enabled 1-16")),
                            Is(Answered(kWritten))));
    // Bits 0 and 2 are set, matching "on 1 3" in the line above.
    EXPECT_EQ(Module().states, 0x0005);

    // At 19200, a module listening at 9600 does not hear it, so there is no answer either.
    w.SendForeign(kStart + milliseconds(20), kSetInput, 19200);
    EXPECT_THAT(w.Advance(kStart + milliseconds(20)),
                ElementsAre(Is(Foreign(kSetInput)),
                            Is(Line("foreign: module 1: not heard (sent at 19200 baud, listens "
                                    "at 9600)"))));
    w.Receive(kStart + milliseconds(30), kSetInput, 9600);
    EXPECT_THAT(w.Advance(kStart + milliseconds(30)),
                ElementsAre(Is(Heard(kSetInput)), Is(Line("module 1: input rocker switch")),
                            Is(Answered(kSetInput))));
}

// Due while an answer is: it goes 3.5 characters after the answer has gone out.
TEST_F(WireTest, AForeignFrameWaitsForTheAnswerDueAndThenTheSilenceOfAFrameEnd) {
    auto& w = Start({.answer_delay = milliseconds(20)});
    w.Receive(kStart, kControl, 9600);
    // It falls due at 5 ms, while the answer to kControl is still waiting for 20 ms, so it is held
    // back behind that answer.
    w.SendForeign(kStart + milliseconds(5), kSetInput, 9600);
    EXPECT_THAT(w.Advance(kStart + milliseconds(5)),
                ElementsAre(Is(Heard(kControl)), Is(Line("module 1: on 1 3, enabled 1-16"))));
    EXPECT_THAT(w.Advance(kStart + milliseconds(20)), ElementsAre(Is(Answered(kWritten))));
    // It can go once the answer is out at 20 ms and 3.5 characters of silence at 9600 have
    // followed.
    const sim::Time free = kStart + milliseconds(20) + kSilenceAt9600;
    EXPECT_EQ(w.NextDue(), free);
    EXPECT_THAT(w.Advance(free - nanoseconds(1)), ::testing::IsEmpty());
    EXPECT_THAT(w.Advance(free), ElementsAre(Is(Foreign(kSetInput)),
                                             Is(Line("foreign: module 1: input rocker switch"))));
    // Its own answer waits the delay, as any other.
    EXPECT_EQ(w.NextDue(), free + milliseconds(20));
}

// Due while the client's frame is half read: it waits for the rest, or for the quiet gap to give
// the frame up, then for the silence at its own rate.
TEST_F(WireTest, AForeignFrameNeverCutsIntoTheClientsFrame) {
    auto& w = Start({});
    w.Receive(kStart, Part(kControl, 0, 5), 9600);
    w.SendForeign(kStart, kSetInput, 9600);
    // It may not go while the client's frame is half read, so only the five bytes are reported.
    EXPECT_THAT(w.Advance(kStart + milliseconds(1)), ElementsAre(Is(Heard(Part(kControl, 0, 5)))));
    w.Receive(kStart + milliseconds(2), Part(kControl, 5, 15), 9600);
    EXPECT_THAT(w.Advance(kStart + milliseconds(2)),
                ElementsAre(Is(Heard(Part(kControl, 5, 15))),
                            Is(Line("module 1: on 1 3, enabled 1-16")), Is(Answered(kWritten))));
    // Once the client's frame is complete and answered, the foreign frame waits 3.5 characters at
    // 9600.
    EXPECT_EQ(w.NextDue(), kStart + milliseconds(2) + kSilenceAt9600);

    const sim::Time later = kStart + milliseconds(100);
    w.Advance(later);
    w.Receive(later, Part(kControl, 0, 5), 9600);
    w.SendForeign(later, kSetInput, 19200);
    EXPECT_THAT(w.Advance(later + sim::Wire::kQuietGap - nanoseconds(1)),
                ElementsAre(Is(Heard(Part(kControl, 0, 5)))));
    // When the quiet gap drops the half frame, the waiting foreign frame goes out in the same
    // Advance.
    EXPECT_THAT(w.Advance(later + sim::Wire::kQuietGap),
                ElementsAre(Is(Line("incomplete frame: 01 10 00 1F 00 (dropped)")),
                            Is(Foreign(kSetInput)),
                            Is(Line("foreign: module 1: not heard (sent at 19200 baud, listens "
                                    "at 9600)"))));

    w.Receive(later + milliseconds(60), kSetInput, 9600);
    w.SendForeign(later + milliseconds(60), kSetInput, 19200);
    w.Advance(later + milliseconds(60));
    // Here the silence is counted at the foreign frame's own rate, 19200, not at the client's
    // 9600.
    EXPECT_EQ(w.NextDue(), later + milliseconds(60) + kSilenceAt19200);
}

// Paced, it crosses a byte at a time at its rate, and the client's bytes read meanwhile cross
// behind it instead of into it.
TEST_F(WireTest, PacedAForeignFrameCrossesByteByByteAndTheClientsBytesFollowIt) {
    auto& w = Start({.paced = true});
    w.SendForeign(kStart, kControl, 9600);
    EXPECT_THAT(w.Advance(kStart + 14 * kByteAt9600),
                ElementsAre(Is(Foreign(Part(kControl, 0, 14)))));
    // This is read while the foreign frame still has one byte to cross, so it queues behind that
    // byte.
    w.Receive(kStart + 14 * kByteAt9600, kSetInput, 9600);
    const sim::Time heard = kStart + 15 * kByteAt9600;
    EXPECT_THAT(w.Advance(heard), ElementsAre(Is(Foreign(Part(kControl, 14, 15))),
                                              Is(Line("foreign: module 1: on 1 3, enabled 1-16"))));
    const auto line = Is(Line("module 1: input rocker switch"));
    // kSetInput's 9 bytes cross after the foreign frame's last byte, so it is complete only at 9
    // byte times past `heard`.
    EXPECT_THAT(w.Advance(heard + 9 * kByteAt9600 - nanoseconds(1)),
                ::testing::Not(::testing::Contains(line)));
    EXPECT_THAT(w.Advance(heard + 9 * kByteAt9600), ::testing::Contains(line));
}

} // namespace
