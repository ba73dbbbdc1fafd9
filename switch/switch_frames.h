#pragma once
// The switch's seven frames, one builder each over plain values, all with the head FE EF. The
// page's handlers read their controls and call these; anything else that configures a switch
// calls them too.

#include "frame/frame.h"

#include <array>

namespace wall_switch {

constexpr int kKeyCount = 8;

// Switch command codes under the head FE EF.
enum SwitchCommand : frame::Byte {
    kSetId = 0x01,
    kWriteSettings = 0x02,
    kSetBaud = 0x03,
    kClearSettings = 0x04,
    kReadSettings = 0x05,
    kSetupMode = 0x06, // payload 1 enters setup mode, 0 leaves it
};

// What one key drives: module 0 makes the key trigger a scene, channel 0 drives no channel.
struct KeyAssignment {
    frame::Byte module = 0;
    frame::Byte channel = 0;
};
using KeyMap = std::array<KeyAssignment, kKeyCount>; // key 1 first

frame::Frame BuildEnterSettingsFrame(frame::Byte address);
frame::Frame BuildReadSettingsFrame(frame::Byte address);
frame::Frame BuildClearSettingsFrame(frame::Byte address);
// To the broadcast address: the switch on the line takes `new_address`.
frame::Frame BuildSetIdFrame(frame::Byte new_address);
// `baud_index` indexes frame::kDeviceBaudRates.
frame::Frame BuildSetBaudFrame(frame::Byte address, frame::Byte baud_index);
// 24 bytes: module and channel of each key in key order.
frame::Frame BuildWriteSettingsFrame(frame::Byte address, const KeyMap& keys);
frame::Frame BuildExitSetupFrame(frame::Byte address);

} // namespace wall_switch
