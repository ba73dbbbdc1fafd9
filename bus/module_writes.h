#pragma once
// The relay module's function 16 frames: which registers make a control frame, a scene
// operation or a scene trigger.

#include "bus/message.h"

#include <cstdint>

namespace bus {

// Registers 0x001F..0x0021: enables, states, 0x00C9.
constexpr std::uint16_t kControlRegister = 0x001F;
// Registers 0x0190..0x0193: scene number (high byte) and operation (low byte), enables, states,
// 0x00C9.
constexpr std::uint16_t kSceneRegister = 0x0190;
// Registers 7 and 8: scene number, 1.
constexpr std::uint16_t kTriggerRegister = 0x0007;

constexpr Byte kSceneSet = 1;
constexpr Byte kSceneDelete = 2;
constexpr Byte kSceneClear = 3;

bool IsControl(const RegisterWrite& w);
bool IsSceneOperation(const RegisterWrite& w);
bool IsTrigger(const RegisterWrite& w);

// The write response a module gives to a function 16 write: what was written.
WriteResponse ResponseTo(const RegisterWrite& w);

} // namespace bus
