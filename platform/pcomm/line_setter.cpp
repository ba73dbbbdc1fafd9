#include "platform/pcomm/line_setter.h"

#include "platform/pcomm/rate_tolerance.h"
#include "platform/pcomm/sio.h"

namespace pcomm {
namespace {

// A driver may leave the input rate at 0: "the same as the output".
bool Applied(const LineRates& rates, unsigned rate) {
    const unsigned input = rates.input == 0 ? rates.output : rates.input;
    return RateWithinTolerance(rate, rates.output) && RateWithinTolerance(rate, input);
}

} // namespace

int SetLine(Tty& tty, const BaudRate& baud, int mode) {
    termios old{};
    if (!tty.GetAttributes(old)) {
        return SIO_ERR_IO;
    }
    termios tio = old;
    ApplyMode(mode, tio);
    if (baud.constant != 0) {
        cfsetispeed(&tio, baud.constant);
        cfsetospeed(&tio, baud.constant);
        // The kernel keeps a separate input rate in CIBAUD, left there by a custom rate (7200)
        // and untouched by cfsetispeed: cleared, the input follows the output.
        tio.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
    }
    const auto fail = [&](int code) {
        tty.SetAttributes(old);
        return code;
    };
    if (!tty.SetAttributes(tio)) {
        return fail(SIO_ERR_IO);
    }
    if (baud.constant == 0 && !tty.SetCustomRate(baud.rate)) {
        return fail(SIO_ERR_IO);
    }
    const auto rates = tty.AppliedRates();
    if (!rates) {
        return fail(SIO_ERR_IO);
    }
    return Applied(*rates, baud.rate) ? SIO_OK : fail(SIO_ERR_RATE);
}

} // namespace pcomm
