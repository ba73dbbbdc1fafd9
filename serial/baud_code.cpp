/*
 * Finds a baud rate's index in sio::kBaudRates by linear search; a non-positive rate never matches
 * and gives 0.
 */
#include "serial/baud_code.h"

#include "platform/pcomm/sio.h"

namespace serial {

int BaudCode(int baud) {
    for (std::size_t code = 0; code < sio::kBaudRates.size(); ++code) {
        if (baud > 0 && sio::kBaudRates[code] == static_cast<unsigned>(baud)) {
            return static_cast<int>(code);
        }
    }
    return 0;
}

} // namespace serial
