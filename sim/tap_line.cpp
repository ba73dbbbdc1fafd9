#include "sim/tap_line.h"

#include "sim/line_rate.h"
#include "sim/uart_model.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Discards what the last reader left unread, so the next one hears only what comes after it
// opens the tap, as a port that was closed would.
void DiscardUnread(const std::string& slave_path) {
    const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
        tcflush(slave, TCIFLUSH);
        close(slave);
    }
}

} // namespace

TapLine::TapLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        Fail("cannot create a pseudo-terminal for the tap");
    }
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) {
        Fail("ptsname_r");
    }
    slave_path_ = name;
    // Raw once; the kernel keeps the settings while the master lives. The slave is not kept
    // open here, so the master sees whether anybody has the tap open.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
        Fail("cannot open " + slave_path_);
    }
    cfmakeraw(&tio);
    // At the line's own start rate, so that a reader who sets none hears the bus as it is.
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    const bool raw = tcsetattr(slave, TCSANOW, &tio) == 0;
    close(slave);
    if (!raw || fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
        Fail("cannot set up " + slave_path_);
    }
}

TapLine::~TapLine() {
    if (master_ >= 0) {
        close(master_);
    }
}

// True while somebody has the tap's slave open: the master reports a hang-up otherwise.
bool TapLine::Listened() {
    pollfd pfd{master_, POLLOUT, 0};
    const bool listened = poll(&pfd, 1, 0) >= 0 && (pfd.revents & POLLHUP) == 0;
    if (listened_ && !listened) {
        DiscardUnread(slave_path_);
    }
    listened_ = listened;
    return listened;
}

std::size_t TapLine::Copy(std::span<const unsigned char> sent, unsigned rate) {
    if (!Listened()) {
        return 0;
    }
    const std::vector<std::uint8_t> heard = AsReadAt(sent, rate, ClientRate(master_).value_or(0));
    std::span<const unsigned char> bytes(heard);
    while (!bytes.empty()) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // full (or gone): the rest is lost for the tap
        }
    }
    return bytes.size();
}

} // namespace sim
