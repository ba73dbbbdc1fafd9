// How sio_ioctl sets a tty's speed and mode and checks what the driver made of it. The tty is
// behind a seam: the device's fd in the library, a driver that refuses or rounds rates in tests.
#pragma once

#include "platform/pcomm/line_settings.h"
#include "platform/pcomm/termios2.h"

#include <termios.h>

#include <optional>

namespace pcomm {

class Tty {
  public:
    virtual ~Tty() = default;
    virtual bool GetAttributes(termios& tio) = 0;
    virtual bool SetAttributes(const termios& tio) = 0;
    // Both directions to a rate without a termios constant.
    virtual bool SetCustomRate(unsigned rate) = 0;
    virtual std::optional<LineRates> AppliedRates() = 0;
};

// Sets the speed and the mode bits (already checked), then reads back the rates the driver
// applied: SIO_OK; SIO_ERR_RATE when either is more than 2% from `baud` (the driver refused the
// rate or rounded it too far, often while reporting success); SIO_ERR_IO when the settings
// cannot be made or read back. On an error the line is put back as it was.
int SetLine(Tty& tty, const BaudRate& baud, int mode);

} // namespace pcomm
