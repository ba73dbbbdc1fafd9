#pragma once
// The counts per address, at the end (text or one JSON object) and live (one short line).
//
//   counts:
//     address  requests  answers  unanswered  waiting  CRC errors
//           0         2        0           0        0           0  (broadcasts)
//           1         9        9           0        0           0
//     frames cut short: 0, bytes in no frame: 3
//
//   {"counts":[{"address":0,"requests":2,"answers":0,"unanswered":0,"waiting":0,
//     "crc_errors":0},...],"incomplete":0,"unframed_bytes":3}

#include "monitor/bus_counts.h"

#include <string>
#include <vector>

namespace monitor {

std::vector<std::string> CountsText(const Counts& counts);
std::string CountsJson(const Counts& counts);

// "@1 9 req 9 ans 0 unanswered 0 CRC | @0 2 broadcasts | 3 bytes in no frame"
std::string LiveCounts(const Counts& counts);

} // namespace monitor
