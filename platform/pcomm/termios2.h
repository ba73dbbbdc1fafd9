// The kernel's termios2 interface, which speaks of rates in bits per second: setting a speed
// that has no termios B<rate> constant (7200 baud), and reading back the rates a driver applied.
#pragma once

#include <optional>

namespace pcomm {

struct LineRates {
    unsigned input;  // bits per second
    unsigned output; // bits per second
};

// Sets both directions of the open tty fd to `rate` bits per second, keeping every other
// setting. Returns 0 or the errno of the failure. On a pseudo-terminal the kernel only records
// the rate.
int SetCustomRate(int fd, unsigned rate);

// The rates the driver holds for the tty now (a UART's driver writes back the rate it really
// set), or nullopt when they cannot be read.
std::optional<LineRates> ReadRates(int fd);

} // namespace pcomm
