/*
 * Builds each switch command frame by passing an address, the switch head, a command code and its
 * payload to frame::CommandFrame. Every builder except the settings write goes through one helper
 * that wraps a single byte as the payload.
 */
#include "switch/switch_frames.h"

namespace wall_switch {

namespace {

// Wraps `value` in a one-element array so that frame::CommandFrame gets a payload exactly one byte
// long.
frame::Frame OneByteCommand(frame::Byte address, SwitchCommand code, frame::Byte value) {
    const std::array<frame::Byte, 1> payload{value};
    return frame::CommandFrame(address, frame::kSwitchHead, code, payload);
}

} // namespace

frame::Frame BuildEnterSettingsFrame(frame::Byte address) {
    // Entering and leaving setup both use kSetupMode (see BuildExitSetupFrame), so only the
    // payload byte, 0x01 here and 0x00 there, tells them apart.
    return OneByteCommand(address, kSetupMode, 0x01);
}

frame::Frame BuildReadSettingsFrame(frame::Byte address) {
    return OneByteCommand(address, kReadSettings, 0x01);
}

frame::Frame BuildClearSettingsFrame(frame::Byte address) {
    return OneByteCommand(address, kClearSettings, 0x00);
}

frame::Frame BuildSetIdFrame(frame::Byte new_address) {
    // The frame always goes to address 0x00, and the address to adopt travels as the payload byte.
    return OneByteCommand(0x00, kSetId, new_address);
}

frame::Frame BuildSetBaudFrame(frame::Byte address, frame::Byte baud_index) {
    return OneByteCommand(address, kSetBaud, baud_index);
}

frame::Frame BuildWriteSettingsFrame(frame::Byte address, const KeyMap& keys) {
    // There are two bytes per key: key k's module goes at 2k and its channel at 2k+1. With
    // kKeyCount of 8 that is 16 bytes, and key 2 (k = 1) fills bytes 2 and 3.
    std::array<frame::Byte, std::size_t{2} * kKeyCount> payload{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        payload[2 * k] = keys[k].module;
        payload[2 * k + 1] = keys[k].channel;
    }
    return frame::CommandFrame(address, frame::kSwitchHead, kWriteSettings, payload);
}

frame::Frame BuildExitSetupFrame(frame::Byte address) {
    return OneByteCommand(address, kSetupMode, 0x00);
}

} // namespace wall_switch
