// Each of the sixteen frames has one builder, and the handler that sends the frame from the
// window sends exactly what its builder makes of the same values.

#include "relay/relay_frames.h"
#include "switch/switch_frames.h"
#include "tests/relay/relay_page.h"
#include "tests/switch/switch_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Values unlike every default and unlike each other, so a builder or handler that takes one
// input for another, or drops one, sends other bytes.
constexpr frame::Byte kAddress = 17;
// Address and scene are picked at index value minus one, and the builders below get the value
// itself, so each handler sends the selected index plus one for these two boxes. Baud and input
// are picked by the byte the builders get.
constexpr frame::Byte kScene = 23;
constexpr std::uint32_t kEnables = 0xA5C3;
constexpr std::uint32_t kStates = 0x0F81;
constexpr frame::Byte kModuleBaud = 3; // "57600"
constexpr frame::Byte kInput = 2;      // "report data"
constexpr frame::Byte kSwitchBaud = 1; // "19200"
// There is one module and channel pair per key, each a selection index for that key's two boxes.
// The pairs differ, so a swapped key, or a module swapped with its channel, changes the
// write-settings frame.
const wall_switch::KeyMap kKeys{
    {{2, 3}, {0, 0}, {50, 16}, {1, 0}, {0, 9}, {12, 1}, {7, 50}, {33, 4}}};

// Both pages with the values above selected, a port open.
struct Window {
    // Both pages get port 3, and only the relay page is marked open.
    Window() {
        relay.组合框_地址.setSelectedIndex(kAddress - 1);
        relay.组合框_场景.setSelectedIndex(kScene - 1);
        relay.组合框_设置波特率.setSelectedIndex(kModuleBaud);
        relay.组合框_设置输入口.setSelectedIndex(kInput);
        // The masks are set directly, not through channel controls, so the control, set-scene and
        // power-on frames carry exactly these values.
        relay.masks.ChannelEnables = kEnables;
        relay.masks.ChannelStates = kStates;
        relay.port.PortOpen = 1;
        relay.port.PortId = 3;
        wall.组合框_开关地址.setSelectedIndex(kAddress - 1);
        wall.组合框_开关波特率.setSelectedIndex(kSwitchBaud);
        // Each key's module and channel boxes get the same pair that the write-settings builder is
        // given.
        for (std::size_t k = 0; k < kKeys.size(); ++k) {
            wall.modules[k].setSelectedIndex(kKeys[k].module);
            wall.channels[k].setSelectedIndex(kKeys[k].channel);
        }
        wall.port.PortId = 3;
    }

    // The scene button as the user reaches it: pick the mode, then press the button.
    void SendSceneMode(fakes::FakeRadioButton& radio, relay::SceneMode mode) {
        // The radio is clicked before the preview hears of the mode. The send then reads whatever
        // hex text the preview left in the scene box, so these cases check the preview and the
        // send button together.
        radio.click();
        relay.preview.OnSceneModeClicked(mode);
        relay.commands.SendSceneFrame();
    }

    // Relay writes come first, then switch writes. Because the test expects exactly one write in
    // total, a handler that also wrote through the other page's binding would fail.
    std::vector<fakes::PcommCall> Writes() const {
        std::vector<fakes::PcommCall> writes = relay.pcomm.Writes();
        for (const auto& w : wall.pcomm.Writes()) {
            writes.push_back(w);
        }
        return writes;
    }

    relay_test::RelayPage relay;
    switch_test::SwitchPage wall;
};

TEST(HandlerFrames, EveryHandlerSendsWhatItsBuilderBuilds) {
    using relay::SceneMode;
    const struct {
        const char* frame;
        std::function<void(Window&)> click;
        frame::Frame built;
    } cases[] = {
        {"control",
         [](Window& w) {
             // The preview fills the control box from the selections and masks, and the send then
             // reads that box, so the refresh must come first.
             w.relay.preview.OnSelectionChanged();
             w.relay.commands.SendControlFrame();
         },
         relay::BuildControlFrame(kAddress, kEnables, kStates)},
        {"set-scene", [](Window& w) { w.SendSceneMode(w.relay.单选框1, SceneMode::SetScene); },
         relay::BuildSetSceneFrame(kAddress, kScene, kEnables, kStates)},
        {"delete-scene",
         [](Window& w) { w.SendSceneMode(w.relay.单选框2, SceneMode::DeleteScene); },
         relay::BuildDeleteSceneFrame(kAddress, kScene)},
        {"clear-scene", [](Window& w) { w.SendSceneMode(w.relay.单选框3, SceneMode::ClearScene); },
         relay::BuildClearSceneFrame(kAddress, kScene)},
        {"set-module-id",
         [](Window& w) { w.SendSceneMode(w.relay.单选框4, SceneMode::SetModuleId); },
         relay::BuildSetModuleIdFrame(kAddress)},
        {"power-on", [](Window& w) { w.SendSceneMode(w.relay.单选框5, SceneMode::PowerOnStatus); },
         relay::BuildPowerOnStatusFrame(kAddress, kStates)},
        {"trigger-scene", [](Window& w) { w.relay.commands.TriggerScene(); },
         relay::BuildTriggerSceneFrame(kScene)},
        {"set-baud", [](Window& w) { w.relay.commands.SetBaud(); },
         relay::BuildSetBaudFrame(kAddress, kModuleBaud)},
        {"set-input", [](Window& w) { w.relay.commands.SetInput(); },
         relay::BuildSetInputFrame(kAddress, kInput)},
        {"enter-settings", [](Window& w) { w.wall.configurator.EnterSettings(); },
         wall_switch::BuildEnterSettingsFrame(kAddress)},
        {"read-settings", [](Window& w) { w.wall.configurator.ReadSettings(); },
         wall_switch::BuildReadSettingsFrame(kAddress)},
        {"clear-settings", [](Window& w) { w.wall.configurator.ClearSettings(); },
         wall_switch::BuildClearSettingsFrame(kAddress)},
        {"set-id", [](Window& w) { w.wall.configurator.SetId(); },
         wall_switch::BuildSetIdFrame(kAddress)},
        {"switch-set-baud", [](Window& w) { w.wall.configurator.SetBaud(); },
         wall_switch::BuildSetBaudFrame(kAddress, kSwitchBaud)},
        {"write-settings", [](Window& w) { w.wall.configurator.WriteSettings(); },
         wall_switch::BuildWriteSettingsFrame(kAddress, kKeys)},
        {"exit-setup", [](Window& w) { w.wall.configurator.ExitSetup(); },
         wall_switch::BuildExitSetupFrame(kAddress)},
    };
    // Each case gets a fresh window, so writes, radio states and box texts from one case cannot
    // reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        Window window;
        c.click(window);
        const auto writes = window.Writes();
        // ASSERT rather than EXPECT, so writes[0] is never read from an empty list.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].bytes, c.built);
        // A refusal from the send buttons (no port, empty box, bad hex) would show a message here
        // instead of writing.
        EXPECT_TRUE(window.relay.messages.shown.empty());
    }
}

} // namespace
