/*
 * Turns each button on the switch page into one frame written to the port. Send reads the selected
 * switch address, passes it to a frame builder and writes the result. SetBaud and WriteSettings
 * read their other boxes inside the builder lambdas, so those boxes are read only after the
 * address check.
 */
#include "switch/switch_commands.h"

#include "frame/text_number.h"

namespace wall_switch {

namespace {

frame::Byte IndexByte(const controls::ComboBox& box) {
    return frame::LowByte(static_cast<std::uint32_t>(box.selectedIndex()));
}

} // namespace

template <typename BuildFn> void SwitchConfigurator::Send(BuildFn build) {
    // An empty address box sends nothing, and the builder is never called.
    if (c_.组合框_开关地址.count() == 0) {
        return;
    }
    writer_.Write(build(frame::TextToByte(controls::SelectedText(c_.组合框_开关地址))));
}

KeyMap SwitchConfigurator::KeyRows() const {
    KeyMap keys;
    // One (module, channel) pair for each key row, each the selected index of its box.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        keys[k] = {IndexByte(*c_.模块地址[k]), IndexByte(*c_.模块通道[k])};
    }
    return keys;
}

void SwitchConfigurator::EnterSettings() {
    Send(BuildEnterSettingsFrame);
}
void SwitchConfigurator::ReadSettings() {
    Send(BuildReadSettingsFrame);
}
void SwitchConfigurator::ClearSettings() {
    Send(BuildClearSettingsFrame);
}
void SwitchConfigurator::ExitSetup() {
    Send(BuildExitSetupFrame);
}
void SwitchConfigurator::SetId() {
    Send(BuildSetIdFrame);
}

void SwitchConfigurator::SetBaud() {
    Send([this](frame::Byte address) {
        return BuildSetBaudFrame(address, IndexByte(c_.组合框_开关波特率));
    });
}

void SwitchConfigurator::WriteSettings() {
    Send([this](frame::Byte address) { return BuildWriteSettingsFrame(address, KeyRows()); });
}

} // namespace wall_switch
