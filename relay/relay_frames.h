#pragma once
// The frames of the relay module, one builder each over plain values. The page's handlers read
// their controls and call these; anything else that talks to a module calls them too.

#include "frame/frame.h"

#include <cstdint>

namespace relay {

// Relay command codes under the head FD DF.
enum RelayCommand : frame::Byte {
    kSetModuleId = 0x01,
    kPowerOnStatus = 0x02,
    kSetBaud = 0x03,
    kSetInput = 0x04,
};

// Function 16 writing registers 0x001F..0x0021: enables, states, 0x00C9. 15 bytes.
frame::Frame BuildControlFrame(frame::Byte address, std::uint32_t enables, std::uint32_t states);

// Function 16 writing registers 0x0190..0x0193: scene and operation, enables, states, 0x00C9.
// 17 bytes. Set stores the enables and states as the scene; delete and clear carry zeros.
frame::Frame BuildSetSceneFrame(frame::Byte address, frame::Byte scene, std::uint32_t enables,
                                std::uint32_t states);
frame::Frame BuildDeleteSceneFrame(frame::Byte address, frame::Byte scene);
frame::Frame BuildClearSceneFrame(frame::Byte address, frame::Byte scene);

// To the broadcast address: every module on the line takes `new_address`. 9 bytes.
frame::Frame BuildSetModuleIdFrame(frame::Byte new_address);

// The channels switched on at power-up. 10 bytes.
frame::Frame BuildPowerOnStatusFrame(frame::Byte address, std::uint32_t states);

// Function 16 to the broadcast address writing register 7 = scene and register 8 = 1: every
// module applies that scene. 13 bytes.
frame::Frame BuildTriggerSceneFrame(frame::Byte scene);

// `baud_index` indexes frame::kDeviceBaudRates. 9 bytes.
frame::Frame BuildSetBaudFrame(frame::Byte address, frame::Byte baud_index);

// `input_index` indexes frame::kDeviceInputModes. 9 bytes.
frame::Frame BuildSetInputFrame(frame::Byte address, frame::Byte input_index);

// The kind of frame shown in the scene preview, chosen by the scene-mode radio buttons.
enum class SceneMode { SetScene, DeleteScene, ClearScene, SetModuleId, PowerOnStatus };

// The frame of one scene mode, from the preview's inputs; a mode ignores what it does not carry
// (set module-id carries `address` as the new address).
frame::Frame BuildSceneFrame(SceneMode mode, frame::Byte address, frame::Byte scene,
                             std::uint32_t enables, std::uint32_t states);

} // namespace relay
