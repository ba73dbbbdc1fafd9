#pragma once
// Bytes as the simulator's lines show them.

#include <cstdint>
#include <span>
#include <string>

namespace sim {

// "01 10 00 1F", cut after the first 24 bytes with the total count appended.
std::string BytesText(std::span<const std::uint8_t> bytes);

} // namespace sim
