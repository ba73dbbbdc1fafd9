// <asm/termbits.h> defines its own `struct termios` and clashes with glibc's <termios.h>, so this
// translation unit is the only one of sim/ that includes it.
#include "sim/line_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

std::optional<unsigned> ClientRate(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return std::nullopt;
    }
    return tio.c_ospeed;
}

} // namespace sim
