/*
 * Exercises the relay bus simulator end to end: frames built with the bus and frame encoders, or
 * given as hex, are fed through a bus::Decoder, and each decoded event goes to sim::Bus::Handle.
 * The tests then check the report lines, answer bytes and rate changes it returns, along with the
 * device state read back through FindModule, FindSwitch and switches(). The BusTest fixture keeps
 * one decoder and one simulator, and Start replaces the simulator, so a test that calls Start gets
 * fresh devices. The Behaviour options for rates, silent devices, dropped answers and Modbus reads
 * are each switched on in their own tests. The Answered helper and the BusDrop suite build their
 * own bus outside the fixture.
 */
#include "sim/bus.h"

#include "bus/decoder.h"
#include "frame/crc16.h"
#include "tests/bus/console_frames.h"
#include "tests/fakes/hex_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using bus::Byte;
using bus::Frame;
using bus_test::HexOf;
using fakes::Hex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Control writes three registers from 0x001F: enables, then states, then 0x00C9. The Modbus read
// test reads them back in that order, so Control(1, 0xA5C3, 0x0F81) reads as A5 C3 0F 81 00 C9.
Frame Control(Byte address, std::uint16_t enables, std::uint16_t states) {
    return bus::Encode(bus::RegisterWrite{address, 0x001F, {enables, states, 0x00C9}});
}
// The scene goes in the high byte and the operation in the low byte of the first register, so
// scene 5 with operation 1 gives 0x0501. In these tests operation 1 stores enables and states, 2
// deletes the scene, 3 clears it so a trigger switches all off, and 4 is refused.
Frame SceneOperation(Byte address, Byte scene, Byte operation, std::uint16_t enables = 0,
                     std::uint16_t states = 0) {
    return bus::Encode(bus::RegisterWrite{
        address,
        0x0190,
        {static_cast<std::uint16_t>(scene << 8 | operation), enables, states, 0x00C9}});
}
// Trigger writes to address 0, so every module hears it and none answers; scenes 1-50 are taken
// and 0 is refused.
Frame Trigger(std::uint16_t scene) {
    return bus::Encode(bus::RegisterWrite{0, 0x0007, {scene, 1}});
}
// RelayCommand and SwitchCommand differ only in the head they pass to frame::CommandFrame; at
// address 0 they reach every module or every switch.
Frame RelayCommand(Byte address, Byte code, std::vector<Byte> payload) {
    return frame::CommandFrame(address, frame::kRelayHead, code, payload);
}
Frame SwitchCommand(Byte address, Byte code, std::vector<Byte> payload) {
    return frame::CommandFrame(address, frame::kSwitchHead, code, payload);
}
// The caller passes the frame's body only: two bytes are added to the end before frame::SealFrame,
// so hand-built frames get their closing check without going through the encoders.
Frame Sealed(std::vector<Byte> bytes) {
    bytes.resize(bytes.size() + 2);
    frame::SealFrame(bytes);
    return bytes;
}
// The Modbus response to a write: address, 10, first register, count, then the CRC.
Frame WriteResponse(std::vector<Byte> head) {
    // The CRC covers the whole head and goes on low byte first, matching the order the answer
    // arrives in.
    const std::uint16_t crc = frame::Crc16(head, head.size());
    head.push_back(static_cast<Byte>(crc & 0xFF));
    head.push_back(static_cast<Byte>(crc >> 8));
    return head;
}

// The modules and the switch, fed through the decoder as the line would feed them.
class BusTest : public ::testing::Test {
  protected:
    // Every test begins with module 1 and, by Start's default, switch 1.
    BusTest() { Start({1}); }

    // Each call discards the previous simulator and all its device state; the decoder member is
    // not replaced.
    void Start(std::vector<Byte> modules, std::vector<Byte> switches = {1},
               const sim::Behaviour& behaviour = {}) {
        sim_bus = std::make_unique<sim::Bus>(sim::DevicesAt(modules, switches), behaviour);
    }

    // All lines and answers for `bytes` sent at `rate`, a quiet gap included.
    sim::Reply Send(const Frame& bytes, unsigned rate = sim::kStartRate) {
        sim::Reply all;
        // Flush plays the quiet gap after the bytes; its events are appended after Feed's, so all
        // are handled in line order.
        auto events = decoder.Feed(bytes);
        for (auto& event : decoder.Flush()) {
            events.push_back(std::move(event));
        }
        for (const auto& event : events) {
            // Every event is handled at the same rate, and the replies are concatenated in event
            // order, so several frames in one Send give one merged reply.
            sim::Reply reply = sim_bus->Handle(event, rate);
            all.lines.insert(all.lines.end(), reply.lines.begin(), reply.lines.end());
            all.answer.insert(all.answer.end(), reply.answer.begin(), reply.answer.end());
            all.rate_changes.insert(all.rate_changes.end(), reply.rate_changes.begin(),
                                    reply.rate_changes.end());
        }
        return all;
    }

    // Module and Switch throw instead of returning null, so a device missing from the line fails
    // the test with its address rather than crashing it.
    const sim::RelayModule& Module(Byte address) {
        const sim::RelayModule* m = sim_bus->FindModule(address);
        if (m == nullptr) {
            throw std::out_of_range("no module " + std::to_string(address));
        }
        return *m;
    }
    const sim::WallSwitch& Switch(Byte address) {
        const sim::WallSwitch* s = sim_bus->FindSwitch(address);
        if (s == nullptr) {
            throw std::out_of_range("no switch " + std::to_string(address));
        }
        return *s;
    }

    bus::Decoder decoder;
    std::unique_ptr<sim::Bus> sim_bus;
};

// 0x8010 has bits 4 and 15 set, which reads as channels 5 and 16, while enables 0x0001 is channel
// 1. Module 1 on the same line keeps zero in both.
TEST_F(BusTest, ControlFrameSetsOnlyItsModule) {
    Start({1, 3});
    const auto reply = Send(Control(3, 0x0001, 0x8010));
    EXPECT_THAT(reply.lines, ElementsAre("module 3: on 5 16, enabled 1"));
    EXPECT_EQ(Module(3).states, 0x8010);
    EXPECT_EQ(Module(3).enables, 0x0001);
    EXPECT_EQ(Module(1).states, 0);
    EXPECT_EQ(Module(1).enables, 0);
}

// Each expected head is the address, 0x10, the first register and the register count: 3 for a
// control write and 4 for a scene write. Even a scene delete (operation 2) is answered this way.
TEST_F(BusTest, WriteToOneModuleIsAnsweredWithTheModbusWriteResponse) {
    Start({1, 7});
    struct Case {
        Frame request;
        std::vector<Byte> head; // address, 10, first register, count
    };
    const Case cases[] = {
        {Control(7, 0xFFFF, 0x0005), {0x07, 0x10, 0x00, 0x1F, 0x00, 0x03}},
        {SceneOperation(1, 2, 1, 0x0005, 0x0001), {0x01, 0x10, 0x01, 0x90, 0x00, 0x04}},
        {SceneOperation(7, 50, 2), {0x07, 0x10, 0x01, 0x90, 0x00, 0x04}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.request).answer, WriteResponse(c.head));
    }
}

// Modules 1 and 2 store scene 5 and module 3 only gets a control write, so one trigger shows both
// outcomes. The trigger goes to address 0, so the answer stays empty.
TEST_F(BusTest, TriggeredSceneIsAppliedByEveryModuleThatHasIt) {
    Start({1, 2, 3});
    Send(SceneOperation(1, 5, 1, 0x0005, 0x0001));
    Send(SceneOperation(2, 5, 1, 0xFFFF, 0x8000));
    Send(Control(3, 0x0003, 0x0002));

    const auto reply = Send(Trigger(5));

    // Enables are listed as channel numbers, and a full run is written as a range: 0x0005 is "1 3"
    // and 0xFFFF is "1-16".
    EXPECT_THAT(reply.lines, ElementsAre("all modules: trigger scene 5",
                                         "module 1: scene 5 applied, on 1, enabled 1 3",
                                         "module 2: scene 5 applied, on 16, enabled 1-16",
                                         "module 3: no scene 5, unchanged"));
    EXPECT_THAT(reply.answer, IsEmpty());
    EXPECT_EQ(Module(1).states, 0x0001);
    EXPECT_EQ(Module(1).enables, 0x0005);
    EXPECT_EQ(Module(2).states, 0x8000);
    EXPECT_EQ(Module(2).enables, 0xFFFF);
    EXPECT_EQ(Module(3).states, 0x0002);
    EXPECT_EQ(Module(3).enables, 0x0003);
}

// The first half stores scene 4 and then deletes it, so the trigger leaves the control write's
// 0x0001 in place. The second half stores it and then clears it, so the trigger turns states and
// enables to 0.
TEST_F(BusTest, DeletedSceneLeavesTheModuleAloneAndAClearedOneSwitchesAllOff) {
    Send(SceneOperation(1, 4, 1, 0xFFFF, 0xFFFF));
    Send(SceneOperation(1, 4, 2));
    Send(Control(1, 0x0001, 0x0001));
    EXPECT_THAT(Send(Trigger(4)).lines,
                ElementsAre("all modules: trigger scene 4", "module 1: no scene 4, unchanged"));
    EXPECT_EQ(Module(1).states, 0x0001);

    Send(SceneOperation(1, 4, 1, 0xFFFF, 0xFFFF));
    Send(SceneOperation(1, 4, 3));
    Send(Trigger(4));
    EXPECT_EQ(Module(1).states, 0);
    EXPECT_EQ(Module(1).enables, 0);
}

TEST_F(BusTest, SetModuleIdRenamesTheOnlyModule) {
    // This is the set module-id frame, which is taken only at address 0 (see the refusal cases
    // below). With one module on the line, module 1 moves to 3 and nothing is answered.
    const auto reply = Send(Hex("00 FD DF 01 03 00 C9 AA 94"));
    EXPECT_THAT(reply.lines, ElementsAre("module 1: module-id set to 3"));
    EXPECT_THAT(reply.answer, IsEmpty());
    EXPECT_EQ(sim_bus->FindModule(1), nullptr);
    // After the rename, address 3 answers a control write and address 1 has no device at all.
    EXPECT_THAT(Send(Control(3, 1, 1)).answer, ::testing::Not(IsEmpty()));
    EXPECT_THAT(Send(Control(1, 1, 1)).lines, ElementsAre("no device at address 1"));
}

// A hand at the module: the channel turns over, the enables stay, nothing is answered; a module
// moved away by set module-id is no longer there to flip.
TEST_F(BusTest, FlipTurnsOneChannelOverAndBackWithoutTouchingTheEnables) {
    // Modules 1 and 3 with switch 2. The flips come after a control write to module 3 with enables
    // 0x0005 and states 0x0001.
    Start({1, 3}, {2});
    Send(Control(3, 0x0005, 0x0001));
    // Flipping channel 16 turns 0x0001 into 0x8001 ("on 1 16"), and flipping channel 1 then leaves
    // 0x8000. Enables stay 0x0005 throughout.
    EXPECT_EQ(sim_bus->Flip(3, 16),
              "flip: module 3: channel 16 on, nothing on the line (on 1 16, enabled 1 3)");
    EXPECT_EQ(sim_bus->Flip(3, 1),
              "flip: module 3: channel 1 off, nothing on the line (on 16, enabled 1 3)");
    EXPECT_EQ(Module(3).states, 0x8000);
    EXPECT_EQ(Module(3).enables, 0x0005);
    EXPECT_EQ(Module(1).states, 0);

    // Flip looks up modules only, so switch 2 is reported as absent.
    EXPECT_EQ(sim_bus->Flip(2, 1), "flip: no module at address 2") << "a switch is not a module";
}

// With two modules, the same frame that renamed a lone module is refused: no module moves and
// address 3 stays empty.
TEST_F(BusTest, SetModuleIdIsIgnoredWithTwoModules) {
    Start({1, 2});
    const auto reply = Send(Hex("00 FD DF 01 03 00 C9 AA 94"));
    EXPECT_THAT(reply.lines, ElementsAre("set module-id 3 ignored (2 modules on the line)"));
    EXPECT_NE(sim_bus->FindModule(1), nullptr);
    EXPECT_NE(sim_bus->FindModule(2), nullptr);
    EXPECT_EQ(sim_bus->FindModule(3), nullptr);
}

TEST_F(BusTest, ReadSettingsAnswersTheKeyMapLastWritten) {
    // The 16 bytes are eight keys as (module, channel) pairs, with key k at indices 2k-2 and 2k-1.
    // Only pairs that are not zero get a line.
    std::vector<Byte> keys(16, 0);
    keys[0] = 2;   // key 1: module 2
    keys[1] = 3;   //        channel 3
    keys[14] = 50; // key 8: module 50
    keys[15] = 16; //        channel 16
    const auto written = Send(SwitchCommand(1, 0x02, keys));
    EXPECT_THAT(written.lines, ElementsAre("switch 1: key 1 -> module 2 channel 3",
                                           "switch 1: key 8 -> module 50 channel 16"));

    // The read answer is the request's head, the 16 key bytes as last written, then 00 C9, with
    // the check added by Sealed.
    std::vector<Byte> expected = {0x01, 0xFE, 0xEF, 0x05};
    expected.insert(expected.end(), keys.begin(), keys.end());
    expected.insert(expected.end(), {0x00, 0xC9});
    EXPECT_EQ(Send(Hex("01 FE EF 05 01 00 C9 5A 93")).answer, Sealed(expected));

    Send(Hex("01 FE EF 04 00 00 C9 0A AF")); // Clear Settings
    // After Clear Settings, the same read answers 16 zero bytes. CommandFrame gives the same
    // layout that Sealed gave above.
    EXPECT_EQ(Send(Hex("01 FE EF 05 01 00 C9 5A 93")).answer,
              frame::CommandFrame(1, frame::kSwitchHead, 0x05, std::vector<Byte>(16, 0)));
}

// Accepted commands to one device come back byte for byte.
TEST_F(BusTest, CommandsToOneDeviceAreEchoed) {
    struct Case {
        const char* name;
        Frame request;
        const char* line;
        std::function<bool(const sim::Bus&)> applied;
    };
    // The cases run in order on one bus, so "exit setup" follows "enter setup" and shows setup
    // mode turned off again. Baud index 4 is reported as 115200 and index 2 as 38400.
    const Case cases[] = {
        {"power-on status", Hex("01 FD DF 02 00 05 00 C9 17 F0"),
         "module 1: power-on status on 1 3",
         [](const sim::Bus& b) { return b.FindModule(1)->power_on_states == 0x0005; }},
        {"module baud", RelayCommand(1, 0x03, {4}), "module 1: baud 115200",
         [](const sim::Bus& b) { return b.FindModule(1)->baud_index == 4; }},
        {"input", Hex("01 FD DF 04 01 00 C9 1B 58"), "module 1: input rocker switch",
         [](const sim::Bus& b) { return b.FindModule(1)->input_index == 1; }},
        {"enter setup", Hex("01 FE EF 06 01 00 C9 5A D7"), "switch 1: setup mode on",
         [](const sim::Bus& b) { return b.switches().front().setup_mode; }},
        {"switch baud", SwitchCommand(1, 0x03, {2}), "switch 1: baud 38400",
         [](const sim::Bus& b) { return b.switches().front().baud_index == 2; }},
        {"empty key map", SwitchCommand(1, 0x02, std::vector<Byte>(16, 0)),
         "switch 1: key map cleared", [](const sim::Bus&) { return true; }},
        {"exit setup", Hex("01 FE EF 06 00 00 C9 0B 17"), "switch 1: setup mode off",
         [](const sim::Bus& b) { return !b.switches().front().setup_mode; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = Send(c.request);
        EXPECT_THAT(reply.lines, ElementsAre(c.line));
        // An accepted command to one device is answered with the request itself, byte for byte.
        EXPECT_EQ(reply.answer, c.request);
        EXPECT_TRUE(c.applied(*sim_bus));
    }
}

TEST_F(BusTest, NothingSentToAddressZeroIsAnswered) {
    Start({1, 2});
    // The console frames whose hex begins with 00 are addressed to every device; none of them may
    // be answered.
    for (const auto& f : bus_test::ConsoleFrames()) {
        if (f.hex.starts_with("00")) {
            SCOPED_TRACE(f.name);
            EXPECT_THAT(Send(Hex(f.hex)).answer, IsEmpty());
        }
    }
    // The broadcasts are a control write, module baud index 1, a switch read-settings and switch
    // setup mode on.
    const Frame broadcasts[] = {Control(0, 0x00FF, 0x000F), RelayCommand(0, 0x03, {1}),
                                SwitchCommand(0, 0x05, {1}), SwitchCommand(0, 0x06, {1})};
    for (const Frame& f : broadcasts) {
        EXPECT_THAT(Send(f).answer, IsEmpty());
    }
    // ...but every module acted on them.
    for (const Byte address : {Byte{1}, Byte{2}}) {
        // The broadcast control write leaves states 0x000F in each module even though no one
        // answered.
        EXPECT_EQ(Module(address).states, 0x000F);
        EXPECT_EQ(Module(address).baud_index, 1);
    }
    EXPECT_TRUE(sim_bus->switches().front().setup_mode);
}

TEST_F(BusTest, FramesNotTakenAreReportedUnansweredAndChangeNothing) {
    struct Case {
        Frame request;
        std::string line;
    };
    // unknown_register writes register 0x0005, which no module takes. wrong_trailer has Control's
    // layout but ends in 0x00CA where Control writes 0x00C9. Both are sealed, so they pass the
    // check and reach the devices.
    const Frame unknown_register = Sealed({0x01, 0x10, 0x00, 0x05, 0x00, 0x01, 0x02, 0xFF, 0xFF});
    const Frame wrong_trailer =
        Sealed({0x01, 0x10, 0x00, 0x1F, 0x00, 0x03, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xCA});
    // The first case is hand-written and its last two bytes do not check, so the decoder reports
    // it as a bad CRC and drops it before any device sees it. The other cases are refused by the
    // devices, each with its own line.
    const Case cases[] = {
        {Hex("01 10 00 1F 00 03 06 FF FF FF FF 00 C9 17 73"),
         "bad CRC: 01 10 00 1F 00 03 06 FF FF FF FF 00 C9 17 73 (dropped)"},
        {unknown_register, "unknown frame: " + HexOf(unknown_register) + " (ignored)"},
        {wrong_trailer, "unknown frame: " + HexOf(wrong_trailer) + " (ignored)"},
        {Control(9, 0xFFFF, 0xFFFF), "no device at address 9"},
        {SwitchCommand(2, 0x06, {1}), "no device at address 2"},
        {SceneOperation(1, 51, 1, 0xFFFF, 0xFFFF), "module 1: scene 51 out of range 1-50, ignored"},
        {SceneOperation(1, 3, 4, 0xFFFF, 0xFFFF), "module 1: scene 3 operation 4 unknown, ignored"},
        {Trigger(0), "all modules: trigger scene 0 out of range 1-50, ignored"},
        {RelayCommand(1, 0x03, {5}), "module 1: baud index 5 unknown, ignored"},
        {RelayCommand(1, 0x04, {3}), "module 1: input index 3 unknown, ignored"},
        {SwitchCommand(1, 0x06, {2}), "switch 1: setup mode 2 unknown, ignored"},
        {RelayCommand(1, 0x01, {4}),
         "set module-id 4 at address 1 ignored (taken at address 0 only)"},
        {RelayCommand(0, 0x01, {0}), "set module-id 0 ignored (not an address)"},
        {SwitchCommand(0, 0x01, {248}), "set ID 248 ignored (not an address)"},
    };
    // Each refused frame yields exactly one line and no answer.
    for (const Case& c : cases) {
        const auto reply = Send(c.request);
        EXPECT_THAT(reply.lines, ElementsAre(c.line));
        EXPECT_THAT(reply.answer, IsEmpty()) << c.line;
    }
    // All the cases ran on one bus, so these checks show none of them left a trace. The scene slot
    // is the scene number minus 1: scenes[2] is scene 3 and scenes[49] is scene 50, the last one.
    const sim::RelayModule& m = Module(1);
    EXPECT_EQ(m.states, 0);
    EXPECT_EQ(m.enables, 0);
    EXPECT_EQ(m.baud_index, 0);
    EXPECT_EQ(m.input_index, 0);
    EXPECT_FALSE(m.scenes[2].has_value());
    EXPECT_FALSE(m.scenes[50 - 1].has_value());
    EXPECT_FALSE(sim_bus->switches().front().setup_mode);
    EXPECT_EQ(sim_bus->switches().front().address, 1);
}

// Noise made of random bytes and pieces of real frames: whatever it holds, the simulator
// survives it, and once the line has been quiet a good frame is answered again.
TEST_F(BusTest, RandomByteSoupNeverStopsTheNextFrameBeingAnswered) {
    Start({1, 2, 3});
    std::vector<Frame> pieces;
    for (const auto& f : bus_test::ConsoleFrames()) {
        pieces.push_back(Hex(f.hex));
    }
    // The fixed seed makes every run draw the same 300 rounds, so the round number in a failure
    // can be reproduced.
    std::mt19937 rng(7);
    const Frame probe = Control(2, 0x0001, 0x0001);
    for (int round = 0; round < 300; ++round) {
        Frame soup;
        // Each round joins 0-12 parts, and a part is either a slice of a console frame or 1-20
        // random bytes, chosen with equal odds.
        const int parts = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int i = 0; i < parts; ++i) {
            if (rng() % 2 == 0) {
                const Frame& piece = pieces[rng() % pieces.size()];
                // from falls in 0 to size-1 and to falls in from to size, so a slice may be empty
                // or reach the frame's end. For example, size 9 and from 4 give a to of 4-9.
                const std::size_t from = rng() % piece.size();
                const std::size_t to = from + rng() % (piece.size() - from + 1);
                soup.insert(soup.end(), piece.begin() + from, piece.begin() + to);
            } else {
                for (int n = std::uniform_int_distribution<int>(1, 20)(rng); n > 0; --n) {
                    soup.push_back(static_cast<Byte>(rng()));
                }
            }
        }
        // Only survival matters for the soup itself. Send's flush then gives the quiet gap, so the
        // probe starts on a clear line.
        Send(soup);
        // The probe is a control write to module 2, so its answer is the three-register write
        // response.
        EXPECT_EQ(Send(probe).answer, WriteResponse({0x02, 0x10, 0x00, 0x1F, 0x00, 0x03}))
            << "round " << round;
    }
}

// The highest address is as good as the lowest (0 and 248 are refused above).
TEST_F(BusTest, SetModuleIdAndSetIdTakeEveryAddressUpTo247) {
    const struct {
        Frame request;
        const char* line;
        std::function<bool(const sim::Bus&)> renamed;
    } cases[] = {
        {RelayCommand(0, 0x01, {1}), "module 1: module-id set to 1",
         [](const sim::Bus& b) { return b.FindModule(1) != nullptr; }},
        {RelayCommand(0, 0x01, {247}), "module 1: module-id set to 247",
         [](const sim::Bus& b) { return b.FindModule(247) != nullptr; }},
        {SwitchCommand(0, 0x01, {1}), "switch 1: ID set to 1",
         [](const sim::Bus& b) { return b.FindSwitch(1) != nullptr; }},
        {SwitchCommand(0, 0x01, {247}), "switch 1: ID set to 247",
         [](const sim::Bus& b) { return b.FindSwitch(247) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case restarts with module 1 and switch 1, so one rename cannot carry into the next.
        // Moving module 1 to 1 is still accepted and reported.
        Start({1});
        EXPECT_THAT(Send(c.request).lines, ElementsAre(c.line));
        EXPECT_TRUE(c.renamed(*sim_bus));
    }
}

TEST_F(BusTest, EachOfSeveralSwitchesAnswersAtItsOwnAddress) {
    // Three switches at 1, 2 and 5; setup mode on at 2 is answered there and leaves 1 and 5
    // unchanged.
    Start({1}, {1, 2, 5});
    const Frame enter = SwitchCommand(2, 0x06, {1});
    EXPECT_EQ(Send(enter).answer, enter);
    EXPECT_TRUE(Switch(2).setup_mode);
    EXPECT_FALSE(Switch(1).setup_mode);
    EXPECT_FALSE(Switch(5).setup_mode);

    // Key 1 points at module 7 with channel 0, which is reported as disabled.
    std::vector<Byte> keys(16, 0);
    keys[0] = 7;
    // The broadcast key map is not answered, but switch 5 then reads back the same 16 bytes,
    // showing it took the map.
    const auto written = Send(SwitchCommand(0, 0x02, keys));
    EXPECT_THAT(written.lines, ElementsAre("all switches: key 1 -> module 7, disabled"));
    EXPECT_THAT(written.answer, IsEmpty());
    EXPECT_EQ(Send(SwitchCommand(5, 0x05, {1})).answer,
              frame::CommandFrame(5, frame::kSwitchHead, 0x05, keys));

    EXPECT_THAT(Send(SwitchCommand(3, 0x06, {1})).lines, ElementsAre("no device at address 3"));
    // Set ID would give all three one address.
    EXPECT_THAT(Send(SwitchCommand(0, 0x01, {9})).lines,
                ElementsAre("set ID 9 ignored (3 switches on the line)"));
    EXPECT_EQ(sim_bus->FindSwitch(9), nullptr);
}

// Devices built as a site plan lists them, each at its own rate.
TEST_F(BusTest, AFrameIsHeardOnlyByTheDevicesAtItsRate) {
    // Each DeviceSpec gives a kind, an address and a rate, and with rates on each device listens
    // at that rate only. The starting baud_index follows from the rate: 19200 is 1 and 115200 is
    // 4.
    const sim::DeviceSpec devices[] = {{sim::DeviceKind::Module, 1, 9600},
                                       {sim::DeviceKind::Module, 2, 19200},
                                       {sim::DeviceKind::Switch, 1, 115200}};
    sim_bus = std::make_unique<sim::Bus>(devices, sim::Behaviour{.rates = true});
    EXPECT_EQ(Module(2).baud_index, 1);
    EXPECT_EQ(Switch(1).baud_index, 4);

    const struct {
        const char* what;
        Frame request;
        unsigned rate;
        std::vector<std::string> lines;
        bool answered;
    } cases[] = {
        {"module 1 at another rate",
         Control(1, 0xFFFF, 0xFFFF),
         19200,
         {"module 1: not heard (sent at 19200 baud, listens at 9600)"},
         false},
        {"module 2 at its rate",
         Control(2, 0x0001, 0x0001),
         19200,
         {"module 2: on 1, enabled 1"},
         true},
        {"every module, one hears",
         Trigger(4),
         9600,
         {"all modules: trigger scene 4", "module 1: no scene 4, unchanged",
          "module 2: not heard (sent at 9600 baud, listens at 19200)"},
         false},
        {"the switch at another rate",
         SwitchCommand(1, 0x06, {1}),
         9600,
         {"switch 1: not heard (sent at 9600 baud, listens at 115200)"},
         false},
        {"set module-id, two modules",
         RelayCommand(0, 0x01, {3}),
         9600,
         {"set module-id 3 ignored (2 modules on the line)"},
         false},
        {"Set ID at another rate",
         SwitchCommand(0, 0x01, {3}),
         9600,
         {"switch 1: not heard (sent at 9600 baud, listens at 115200)"},
         false},
    };
    // The cases run in order on this one bus. The checks after the loop show that only module 2's
    // control write changed anything.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = Send(c.request, c.rate);
        EXPECT_EQ(reply.lines, c.lines);
        EXPECT_EQ(reply.answer.empty(), !c.answered);
    }
    EXPECT_EQ(Module(1).states, 0);
    EXPECT_EQ(Module(2).states, 1);
    EXPECT_FALSE(Switch(1).setup_mode);
    EXPECT_EQ(Switch(1).address, 1);

    // Each plan is refused when the bus is built: two switches at address 4, a rate of 4800 that
    // is not a known rate, and a module at address 0.
    const sim::DeviceSpec twice[] = {{sim::DeviceKind::Switch, 4}, {sim::DeviceKind::Switch, 4}};
    const sim::DeviceSpec odd_rate[] = {{sim::DeviceKind::Module, 1, 4800}};
    const sim::DeviceSpec no_address[] = {{sim::DeviceKind::Module, 0}};
    EXPECT_THROW(sim::Bus{twice}, std::invalid_argument);
    EXPECT_THROW(sim::Bus{odd_rate}, std::invalid_argument);
    EXPECT_THROW(sim::Bus{no_address}, std::invalid_argument);
}

// The setting changes with the frame; the rate waits for whoever sends the answer to apply it.
TEST_F(BusTest, SetBaudAsksForTheNewRateOnceTheAnswerIsOut) {
    Start({1, 2}, {1}, {.rates = true});
    const Frame set_baud = RelayCommand(1, 0x03, {1});
    const auto reply = Send(set_baud);
    EXPECT_EQ(reply.answer, set_baud);
    // The setting changes at once (baud_index 1), but the rate stays 9600 and is only returned as
    // a change, so the echo and later frames still go at the old rate.
    ASSERT_EQ(reply.rate_changes.size(), 1u);
    EXPECT_EQ(Module(1).baud_index, 1);
    EXPECT_EQ(Module(1).rate, 9600u);
    EXPECT_THAT(Send(Control(1, 1, 1)).answer, ::testing::Not(IsEmpty())) << "still at 9600";

    // Applying the returned changes moves module 1 alone to 19200, after which it no longer hears
    // frames sent at the start rate.
    sim_bus->ApplyRateChanges(reply.rate_changes);
    EXPECT_EQ(Module(1).rate, 19200u);
    EXPECT_EQ(Module(2).rate, 9600u);
    EXPECT_THAT(Send(Control(1, 2, 2)).answer, IsEmpty());
    EXPECT_THAT(Send(Control(1, 2, 2), 19200).answer, ::testing::Not(IsEmpty()));

    // The switch's Set baud the same way; a rate the device already has asks for nothing, and
    // every module that hears a broadcast changes.
    const auto to_switch = Send(SwitchCommand(1, 0x03, {4}));
    EXPECT_EQ(Switch(1).baud_index, 4);
    sim_bus->ApplyRateChanges(to_switch.rate_changes);
    EXPECT_EQ(Switch(1).rate, 115200u);
    // Index 0 is module 2's current rate of 9600, so no change is asked for.
    EXPECT_THAT(Send(RelayCommand(2, 0x03, {0})).rate_changes, IsEmpty());
    // Sent to every module at 19200, only module 1 hears it and moves to index 2, which is 38400;
    // module 2, still at 9600, stays.
    sim_bus->ApplyRateChanges(Send(RelayCommand(0, 0x03, {2}), 19200).rate_changes);
    EXPECT_EQ(Module(1).rate, 38400u);
    EXPECT_EQ(Module(2).rate, 9600u) << "did not hear it";
}

// Without the rate model a device hears every rate, before and after its set baud.
TEST_F(BusTest, WithoutRatesEveryDeviceHearsEveryRate) {
    // The default fixture has no rate model, so set baud still changes the index but returns no
    // rate changes.
    const Frame module_baud = RelayCommand(1, 0x03, {1});
    const Frame switch_baud = SwitchCommand(1, 0x03, {4});
    const auto to_module = Send(module_baud, 19200);
    const auto to_switch = Send(switch_baud, 115200);
    EXPECT_EQ(to_module.answer, module_baud);
    EXPECT_EQ(to_switch.answer, switch_baud);
    EXPECT_THAT(to_module.rate_changes, IsEmpty());
    EXPECT_THAT(to_switch.rate_changes, IsEmpty());
    EXPECT_EQ(Module(1).baud_index, 1);
    EXPECT_EQ(Switch(1).baud_index, 4);

    for (const unsigned rate : {9600u, 19200u, 38400u, 57600u, 115200u}) {
        SCOPED_TRACE(rate);
        EXPECT_THAT(Send(Control(1, 1, 1), rate).answer, ::testing::Not(IsEmpty()));
        EXPECT_THAT(Send(SwitchCommand(1, 0x06, {1}), rate).answer, ::testing::Not(IsEmpty()));
    }
}

TEST_F(BusTest, SilentDevicesActOnFramesButNeverAnswer) {
    // silent {2} covers both module 2 and switch 2. Each frame is still acted on and logged, then
    // a "silent, no answer" line follows; module 1 keeps answering.
    Start({1, 2}, {2}, {.silent = {2}});
    const struct {
        Frame request;
        std::vector<std::string> lines;
    } cases[] = {
        {Control(2, 0x0003, 0x0001),
         {"module 2: on 1, enabled 1 2", "module 2: silent, no answer"}},
        {RelayCommand(2, 0x04, {1}),
         {"module 2: input rocker switch", "module 2: silent, no answer"}},
        {SwitchCommand(2, 0x06, {1}), {"switch 2: setup mode on", "switch 2: silent, no answer"}},
        {SwitchCommand(2, 0x05, {1}), {"switch 2: read settings", "switch 2: silent, no answer"}},
    };
    for (const auto& c : cases) {
        const auto reply = Send(c.request);
        EXPECT_EQ(reply.lines, c.lines);
        EXPECT_THAT(reply.answer, IsEmpty());
    }
    EXPECT_EQ(Module(2).states, 0x0001);
    EXPECT_EQ(Module(2).input_index, 1);
    EXPECT_TRUE(Switch(2).setup_mode);
    EXPECT_THAT(Send(Control(1, 1, 1)).answer, ::testing::Not(IsEmpty()));
}

// Which of 200 answers a seed drops: the same every time for one seed, all of them at 100%.
std::vector<bool> Answered(unsigned percent, std::uint32_t seed, std::size_t* dropped_lines) {
    // A bus of its own with module 1 and switch 1, so drop_percent and seed are the only options.
    // Even i sends a control write with enables i and odd i sends setup mode on to the switch.
    sim::Bus devices(sim::DevicesAt(std::vector<Byte>{1}, std::vector<Byte>{1}),
                     {.drop_percent = percent, .seed = seed});
    bus::Decoder decoder;
    std::vector<bool> answered;
    *dropped_lines = 0;
    for (int i = 0; i < 200; ++i) {
        const Frame request =
            i % 2 == 0 ? Control(1, static_cast<std::uint16_t>(i), 1) : SwitchCommand(1, 0x06, {1});
        auto events = decoder.Feed(request);
        for (auto& event : decoder.Flush()) {
            events.push_back(std::move(event));
        }
        // One entry is recorded per decoded event, so the 200 checked by the caller means each
        // request decodes to one event.
        for (const auto& event : events) {
            const sim::Reply reply = devices.Handle(event);
            answered.push_back(!reply.answer.empty());
            *dropped_lines += static_cast<std::size_t>(std::ranges::count(
                reply.lines,
                std::string(i % 2 == 0 ? "module 1: answer dropped" : "switch 1: answer dropped")));
        }
    }
    // The last even i is 198, so enables read 198 whichever answers were dropped.
    EXPECT_EQ(devices.FindModule(1)->enables, 198) << "a dropped answer still acts";
    return answered;
}

TEST(BusDrop, TheSameSeedDropsTheSameAnswers) {
    std::size_t dropped_lines = 0;
    // At 30% with seed 7, the bounds 100-180 keep the answered count loosely around 140. Each
    // missing answer must have exactly one dropped line.
    const auto first = Answered(30, 7, &dropped_lines);
    ASSERT_EQ(first.size(), 200u);
    const auto kept = static_cast<std::size_t>(std::ranges::count(first, true));
    EXPECT_GT(kept, 100u);
    EXPECT_LT(kept, 180u);
    EXPECT_EQ(dropped_lines, 200 - kept);

    std::size_t unused = 0;
    // Repeating seed 7 gives the same vector and seed 8 a different one, while 0% and 100% answer
    // every request or none.
    EXPECT_EQ(Answered(30, 7, &unused), first);
    EXPECT_NE(Answered(30, 8, &unused), first);
    EXPECT_EQ(Answered(0, 7, &unused), std::vector<bool>(200, true));
    EXPECT_EQ(Answered(100, 7, &unused), std::vector<bool>(200, false));
}

Frame Read(Byte address, Byte function, std::uint16_t first, std::uint16_t count) {
    return bus::Encode(bus::ReadRequest{address, function, first, count});
}

TEST_F(BusTest, ModbusReadsAnswerTheControlRegistersAndExceptionOneToTheRest) {
    // Module 1 is set to hold enables 0xA5C3, states 0x0F81 and 0x00C9 at registers 0x1F-0x21.
    Start({1, 2}, {1}, {.modbus_reads = true});
    Send(Control(1, 0xA5C3, 0x0F81));
    const auto response = [](std::vector<Byte> data) {
        return bus::Encode(bus::ReadResponse{1, 0x03, std::move(data)});
    };
    // A refusal is exception code 01 with the request's function echoed: a coil read gives
    // function 01 and a multi-register write gives 0x10.
    const auto exception = [](Byte function) {
        return bus::Encode(bus::Exception{1, function, 0x01});
    };
    // A read of holding registers is answered only when its window lies within 0x1F-0x21 and has
    // at least one register. Starting at 0x1E, running from 0x21 for two, or asking for none gets
    // an exception, and so does every other function. Address 0 and absent addresses get no answer
    // at all.
    const struct {
        const char* what;
        Frame request;
        Frame answer;
    } cases[] = {
        {"all three", Read(1, 3, 0x1F, 3), response({0xA5, 0xC3, 0x0F, 0x81, 0x00, 0xC9})},
        {"enables", Read(1, 3, 0x1F, 1), response({0xA5, 0xC3})},
        {"states and 00C9", Read(1, 3, 0x20, 2), response({0x0F, 0x81, 0x00, 0xC9})},
        {"00C9 alone", Read(1, 3, 0x21, 1), response({0x00, 0xC9})},
        {"starts before", Read(1, 3, 0x1E, 2), exception(0x03)},
        {"runs past", Read(1, 3, 0x21, 2), exception(0x03)},
        {"no registers", Read(1, 3, 0x1F, 0), exception(0x03)},
        {"input registers", Read(1, 4, 0x1F, 3), exception(0x04)},
        {"coils", Read(1, 1, 0x00, 8), exception(0x01)},
        {"discrete inputs", Read(1, 2, 0x00, 8), exception(0x02)},
        {"write coil", bus::Encode(bus::SingleWrite{1, 0x05, 0x00AC, 0xFF00}), exception(0x05)},
        {"write register", bus::Encode(bus::SingleWrite{1, 0x06, 0x001F, 0x0001}), exception(0x06)},
        {"write coils", bus::Encode(bus::CoilWrite{1, 0x13, 10, {0xCD, 0x01}}), exception(0x0F)},
        {"write other registers", bus::Encode(bus::RegisterWrite{1, 0x0005, {0xFFFF}}),
         exception(0x10)},
        {"to every module", Read(0, 3, 0x1F, 3), {}},
        {"to nobody", Read(9, 3, 0x1F, 3), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Send(c.request).answer, c.answer);
    }
    // The log line gives the register range and count; a refused request adds the exception code.
    EXPECT_THAT(Send(Read(2, 3, 0x1F, 3)).lines,
                ElementsAre("module 2: read holding registers 0x001F-0x0021 (3)"));
    EXPECT_THAT(Send(Read(1, 1, 0x00, 8)).lines,
                ElementsAre("module 1: read coils 0x0000-0x0007 (8), answered with exception 01"));
    // States are still 0x0F81 after the refused single and multiple register writes.
    EXPECT_EQ(Module(1).states, 0x0F81) << "a write refused changes nothing";

    // Without the option they are frames the modules do not take.
    Start({1});
    // Without modbus_reads, the same read is an unknown frame, logged and left unanswered.
    const Frame read = Read(1, 3, 0x1F, 3);
    const auto ignored = Send(read);
    EXPECT_THAT(ignored.lines, ElementsAre("unknown frame: " + HexOf(read) + " (ignored)"));
    EXPECT_THAT(ignored.answer, IsEmpty());
}

} // namespace
