#pragma once
// The frames of --foreign: one a line, "MS HEX...", the time in milliseconds and the frame's
// bytes in hex without its CRC, which is appended here. Blank lines are skipped, and '#' starts
// a comment.
//
//   # another console switches module 1's channels 1 and 3 on, half a second in
//   500 01 10 00 1F 00 03 06 FF FF 00 05 00 C9

#include "sim/schedule.h"

#include <string>
#include <vector>

namespace sim {

// The most bytes a frame may have before its CRC, as on a Modbus line.
constexpr std::size_t kMaxForeignBytes = 254;

struct ForeignFile {
    std::vector<ForeignFrame> frames; // in the file's order; empty when there are errors
    std::vector<std::string> errors;  // "foreign.txt:3: what", one per bad line
};

ForeignFile ReadForeignFile(const std::string& path);

} // namespace sim
