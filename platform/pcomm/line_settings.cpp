#include "platform/pcomm/line_settings.h"

#include "platform/pcomm/sio.h"

#include <array>

namespace pcomm {
namespace {

// The termios constant of each baud code's rate, in the order of sio::kBaudRates; 7200 has none.
constexpr std::array<speed_t, sio::kBaudRates.size()> kSpeedConstants{
    B50,   B75, B110,  B134,   B150,   B300,   B600,    B1200,   B1800,   B2400,
    B4800, 0,   B9600, B19200, B38400, B57600, B115200, B230400, B460800, B921600};

} // namespace

std::optional<BaudRate> LookupBaud(int code) {
    if (code < 0 || code >= static_cast<int>(sio::kBaudRates.size())) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(code);
    return BaudRate{sio::kBaudRates[index], kSpeedConstants[index]};
}

bool ApplyMode(int mode, termios& tio) {
    if ((mode & ~sio::kKnownModeBits) != 0) {
        return false;
    }
    tcflag_t parity = 0;
    switch (mode & sio::kParityField) {
    case SIO_P_NONE:
        break;
    case SIO_P_ODD:
        parity = PARENB | PARODD;
        break;
    case SIO_P_EVEN:
        parity = PARENB;
        break;
    case SIO_P_MARK: // the parity bit is always 1: "odd" with CMSPAR
        parity = PARENB | PARODD | CMSPAR;
        break;
    case SIO_P_SPACE: // the parity bit is always 0: "even" with CMSPAR
        parity = PARENB | CMSPAR;
        break;
    default:
        return false;
    }

    static constexpr std::array<tcflag_t, 4> kDataBits{CS5, CS6, CS7, CS8};
    tcflag_t cflag = tio.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    cflag |= kDataBits[static_cast<std::size_t>(mode & sio::kDataBitsField)];
    if ((mode & sio::kStopBitsField) != 0) {
        cflag |= CSTOPB;
    }
    tio.c_cflag = cflag | parity;
    // Parity is generated and stripped by the UART; bytes are passed on as received.
    tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | ISTRIP | PARMRK);
    return true;
}

void ApplyOpenDefaults(termios& tio) {
    cfmakeraw(&tio);
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    ApplyMode(sio::kMode8N1, tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

} // namespace pcomm
