/*
 * Turns the relay page's buttons into bytes for writer_. The preview boxes are sent as parsed hex
 * text after checks that report problems in a message box. Module commands build a frame from the
 * selected address and a combo box index.
 */
#include "relay/relay_commands.h"

#include "frame/hex_text.h"
#include "frame/text_number.h"
#include "relay/relay_frames.h"

namespace relay {

void RelayCommands::SendHexText(const controls::EditBox& box) {
    // The port is checked before the text, so with the port closed only this message appears, even
    // when the box is empty.
    if (writer_.state().PortOpen == 0) {
        c_.messages.show("Please open the serial port first", serial::kInfoTitle);
        return;
    }
    const std::string text = frame::TrimBlanks(box.text());
    if (text.empty()) {
        c_.messages.show("Please enter the data to be sent", serial::kInfoTitle);
        return;
    }
    // ParseHexText can show its own messages through this callback; an empty result then also
    // shows the format message.
    const auto bytes =
        frame::ParseHexText(text, [this](const std::string& message, const std::string& title) {
            c_.messages.show(message, title);
        });
    if (bytes.empty()) {
        c_.messages.show("Hexadecimal data format error", serial::kInfoTitle);
        return;
    }
    writer_.Write(bytes);
}

void RelayCommands::SendModuleCommand(ModuleCommandBuilder build,
                                      const controls::ComboBox& payload_box) {
    // With no addresses loaded, nothing is sent and no message is shown.
    if (c_.组合框_地址.count() == 0) {
        return;
    }
    const frame::Byte address = frame::TextToByte(controls::SelectedText(c_.组合框_地址));
    writer_.Write(
        build(address, frame::LowByte(static_cast<std::uint32_t>(payload_box.selectedIndex()))));
}

void RelayCommands::SetBaud() {
    SendModuleCommand(BuildSetBaudFrame, c_.组合框_设置波特率);
}

void RelayCommands::SetInput() {
    SendModuleCommand(BuildSetInputFrame, c_.组合框_设置输入口);
}

void RelayCommands::TriggerScene() {
    // With no scenes loaded, nothing is sent.
    if (c_.组合框_场景.count() == 0) {
        return;
    }
    writer_.Write(
        BuildTriggerSceneFrame(frame::TextToByte(controls::SelectedText(c_.组合框_场景))));
}

} // namespace relay
