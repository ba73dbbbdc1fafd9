#pragma once
// The baud rates the devices' own commands can set (set baud to a module, Set baud to the
// switch): the command carries the rate's index in this list.

#include <array>

namespace frame {

inline constexpr std::array<const char*, 5> kDeviceBaudRates{"9600", "19200", "38400", "57600",
                                                             "115200"};

} // namespace frame
