#pragma once
// The input modes a module's set Input command can choose: the command carries the mode's index
// in this list.

#include <array>

namespace frame {

inline constexpr std::array<const char*, 3> kDeviceInputModes{"reset switch", "rocker switch",
                                                              "report data"};

} // namespace frame
