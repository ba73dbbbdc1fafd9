#pragma once
// The version the gateway gives in its status, the project's (set by CMake).

namespace gateway {

inline constexpr const char* kVersion = RELAY_CONSOLE_VERSION;

} // namespace gateway
