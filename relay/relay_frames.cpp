/*
 * Builds the byte frames sent to relay modules. Register writes go through WriteRegistersFrame,
 * which sizes the frame and fills the function-16 head. The caller then writes the register words
 * into the payload and seals the frame last. The module-id, baud and input commands go through
 * frame::CommandFrame under the relay head instead. BuildSceneFrame maps a SceneMode onto one of
 * these builders.
 */
#include "relay/relay_frames.h"

#include <array>

namespace relay {

namespace {

constexpr frame::Byte kWriteMultipleRegisters = 0x10;

constexpr std::uint16_t kControlRegister = 0x001F;
constexpr std::uint16_t kSceneRegister = 0x0190;
constexpr std::uint16_t kTriggerSceneRegister = 0x0007;

// The low byte of the scene register: what to do with the scene.
enum SceneOperation : frame::Byte { kSceneSet = 0x01, kSceneDelete = 0x02, kSceneClear = 0x03 };

// The Modbus request head: address, function 16, first register, register count, byte count.
frame::Frame WriteRegistersFrame(frame::Byte address, std::uint16_t first, std::uint16_t count) {
    // Seven head bytes, two per register, and two bytes after the registers for the seal: three
    // registers give 15 bytes and four give 17.
    frame::Frame f(7 + 2 * count + 2, 0);
    f[0] = address;
    f[1] = kWriteMultipleRegisters;
    frame::PutWord(f, 2, first);
    frame::PutWord(f, 4, count);
    // The byte count is always twice the register count, so 3 registers give 6 and 4 give 8.
    f[6] = static_cast<frame::Byte>(2 * count);
    return f;
}

frame::Frame SceneFrame(frame::Byte address, frame::Byte scene, SceneOperation operation,
                        std::uint32_t enables, std::uint32_t states) {
    // Four registers: scene and operation at bytes 7-8, enables at 9-10, states at 11-12 and the
    // trailer word at 13-14.
    frame::Frame f = WriteRegistersFrame(address, kSceneRegister, 4);
    // The scene is the high byte and the operation the low byte of register 0x0190.
    f[7] = scene;
    f[8] = operation;
    frame::PutWord(f, 9, enables);
    frame::PutWord(f, 11, states);
    frame::PutWord(f, 13, frame::kTrailerWord);
    // Sealed only after every payload byte is in place.
    frame::SealFrame(f);
    return f;
}

frame::Frame OneByteCommand(frame::Byte address, RelayCommand code, frame::Byte value) {
    const std::array<frame::Byte, 1> payload{value};
    return frame::CommandFrame(address, frame::kRelayHead, code, payload);
}

} // namespace

frame::Frame BuildControlFrame(frame::Byte address, std::uint32_t enables, std::uint32_t states) {
    frame::Frame f = WriteRegistersFrame(address, kControlRegister, 3);
    frame::PutWord(f, 7, enables);
    frame::PutWord(f, 9, states);
    frame::PutWord(f, 11, frame::kTrailerWord);
    frame::SealFrame(f);
    return f;
}

frame::Frame BuildSetSceneFrame(frame::Byte address, frame::Byte scene, std::uint32_t enables,
                                std::uint32_t states) {
    return SceneFrame(address, scene, kSceneSet, enables, states);
}

frame::Frame BuildDeleteSceneFrame(frame::Byte address, frame::Byte scene) {
    return SceneFrame(address, scene, kSceneDelete, 0, 0);
}

frame::Frame BuildClearSceneFrame(frame::Byte address, frame::Byte scene) {
    return SceneFrame(address, scene, kSceneClear, 0, 0);
}

frame::Frame BuildSetModuleIdFrame(frame::Byte new_address) {
    return OneByteCommand(0x00, kSetModuleId, new_address);
}

frame::Frame BuildPowerOnStatusFrame(frame::Byte address, std::uint32_t states) {
    const std::array<frame::Byte, 2> payload{frame::HighByte(states), frame::LowByte(states)};
    return frame::CommandFrame(address, frame::kRelayHead, kPowerOnStatus, payload);
}

frame::Frame BuildTriggerSceneFrame(frame::Byte scene) {
    // Two registers and no trailer word, so 7 + 4 + 2 = 13 bytes, all to address 0x00.
    frame::Frame f = WriteRegistersFrame(0x00, kTriggerSceneRegister, 2);
    frame::PutWord(f, 7, scene);
    frame::PutWord(f, 9, 1);
    frame::SealFrame(f);
    return f;
}

frame::Frame BuildSetBaudFrame(frame::Byte address, frame::Byte baud_index) {
    return OneByteCommand(address, kSetBaud, baud_index);
}

frame::Frame BuildSetInputFrame(frame::Byte address, frame::Byte input_index) {
    return OneByteCommand(address, kSetInput, input_index);
}

// SetModuleId sends `address` as the new module address and ignores scene, enables and states.
// Delete and clear ignore enables and states.
frame::Frame BuildSceneFrame(SceneMode mode, frame::Byte address, frame::Byte scene,
                             std::uint32_t enables, std::uint32_t states) {
    switch (mode) {
    case SceneMode::SetScene:
        return BuildSetSceneFrame(address, scene, enables, states);
    case SceneMode::DeleteScene:
        return BuildDeleteSceneFrame(address, scene);
    case SceneMode::ClearScene:
        return BuildClearSceneFrame(address, scene);
    case SceneMode::SetModuleId:
        return BuildSetModuleIdFrame(address);
    case SceneMode::PowerOnStatus:
        // PowerOnStatus leaves the switch and is built by the return below. So is any value
        // outside the enum.
        break;
    }
    return BuildPowerOnStatusFrame(address, states);
}

} // namespace relay
