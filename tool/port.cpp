#include "tool/port.h"

#include "platform/pcomm/sio.h"
#include "serial/baud_code.h"
#include "tool/library_code.h"

namespace tool {
namespace {

// A library that takes no byte this many times in a row has stopped taking any.
constexpr int kStalledWrites = 100;

} // namespace

std::string Port::Open(int com, unsigned baud) {
    Close();
    com_ = com;
    if (const int opened = pcomm_.sio_open(com); opened != 0) {
        return "cannot open " + Name() + " (" + CodeText(opened) + ")";
    }
    open_ = true;
    if (std::string error = SetRate(baud); !error.empty()) {
        Close();
        return error;
    }
    pcomm_.sio_SetReadTimeouts(com, 1000, 0); // as the console; reads ask for what is waiting
    return {};
}

// Any result but 0 means the line does not run at the rate asked for; this program's library
// says so with SIO_ERR_RATE, another library with a code of its own.
std::string Port::SetRate(unsigned baud) {
    if (baud == rate_) {
        return {};
    }
    const int set = pcomm_.sio_ioctl(com_, serial::BaudCode(static_cast<int>(baud)), sio::kMode8N1);
    if (set != 0) {
        return Name() + " cannot run at " + std::to_string(baud) + " baud (sio_ioctl gave " +
               CodeText(set) + ")";
    }
    rate_ = baud;
    return {};
}

int Port::Read(std::vector<std::uint8_t>& into, int most) {
    const int waiting = pcomm_.sio_iqueue(com_);
    if (waiting <= 0) {
        return waiting;
    }
    const std::size_t before = into.size();
    into.resize(before + static_cast<std::size_t>(std::min(waiting, most)));
    const int got = pcomm_.sio_read(com_, reinterpret_cast<char*>(into.data() + before),
                                    static_cast<int>(into.size() - before));
    into.resize(before + static_cast<std::size_t>(std::max(got, 0)));
    return got;
}

int Port::Write(std::span<const std::uint8_t> bytes) {
    std::vector<char> rest(bytes.begin(), bytes.end());
    for (int stalled = 0; !rest.empty() && stalled < kStalledWrites;) {
        const int written = pcomm_.sio_write(com_, rest.data(), static_cast<int>(rest.size()));
        if (written < 0) {
            return written;
        }
        stalled = written == 0 ? stalled + 1 : 0;
        rest.erase(rest.begin(),
                   rest.begin() +
                       std::min<std::ptrdiff_t>(written, static_cast<std::ptrdiff_t>(rest.size())));
    }
    return rest.empty() ? 0 : SIO_ERR_IO;
}

void Port::Close() {
    if (open_) {
        pcomm_.sio_close(com_);
        open_ = false;
    }
    rate_ = 0;
}

std::string Port::Failure(int code) const {
    return Name() + " failed (" + CodeText(code) + ")";
}

} // namespace tool
