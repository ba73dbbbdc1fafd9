#pragma once
// What a UART listening at one rate makes of bytes sent at another: the tap's reader set to a
// rate the bus does not run at hears what a real adapter would, noise and damaged frames, never
// the bytes themselves.

#include <cstdint>
#include <span>
#include <vector>

namespace sim {

// `bytes` sent back to back at `sent_at` bits per second (10 bits a byte: a start bit, 8 data
// bits lowest first, a stop bit) on a line idle (high) before and after them, as a receiver at
// `read_at` reads them: it starts a byte at each falling edge it sees while waiting, samples
// each bit in its middle at its own rate, and hands on 0x00 for a byte whose stop bit is low (a
// framing error), as Linux does unless told to mark them.
std::vector<std::uint8_t> AsReadAt(std::span<const std::uint8_t> bytes, unsigned sent_at,
                                   unsigned read_at);

} // namespace sim
