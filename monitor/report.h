#pragma once
// What the monitor writes: one line per frame, as text or as a JSON object,
//
//   14:27:03.512         -  @1   request    control: on 1 3, enabled 1-16 | 01 10 00 ... | CRC good
//   14:27:03.531    +19 ms  @1   answer     write registers response: 0x001F-0x0021 (3) | ...
//   14:27:05.100  +1569 ms  -    no frame   bytes that form no frame | AA BB CC | -
//
//   {"time":"2026-12-11T14:27:03.531+01:00","gap_ms":19,"address":1,"kind":"answer",
//    "text":"write registers response: 0x001F-0x0021 (3)","bytes":"01 10 00 1F 00 03 B1 CE",
//    "crc_ok":true}
//
// then the counts per address at the end (text or one JSON object),
//
//   counts:
//     address  requests  answers  unanswered  waiting  CRC errors
//           0         2        0           0        0           0  (broadcasts)
//           1         9        9           0        0           0
//     frames cut short: 0, bytes in no frame: 3
//
//   {"counts":[{"address":0,"requests":2,"answers":0,"unanswered":0,"waiting":0,
//     "crc_errors":0},...],"incomplete":0,"unframed_bytes":3}
//
// and, while it runs, the live counts in one line that fits the terminal.
//
// The gap is the time since the previous line's read. Bytes that form no frame have no address
// and no CRC (null in JSON), nor has a frame cut short.

#include "bus/message.h"
#include "monitor/counts.h"
#include "tool/wall_time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace monitor {

enum class LineKind { Request, Broadcast, Answer, BadCrc, Incomplete, NoFrame };

struct FrameLine {
    tool::WallTime time;
    std::optional<std::int64_t> gap_ms; // none for the first line
    std::optional<bus::Byte> address;
    LineKind kind = LineKind::NoFrame;
    std::string text;
    bus::Frame bytes;
    std::optional<bool> crc_ok;
};

std::string TextLine(const FrameLine& line);
std::string JsonLine(const FrameLine& line);

std::vector<std::string> CountsText(const Counts& counts);
std::string CountsJson(const Counts& counts);

// "@1 9 req 9 ans 0 unanswered 0 CRC | @0 2 broadcasts | 3 bytes in no frame", in at most
// `width` characters: shorter forms when the addresses do not fit, the sums over all of them
// when those do not either.
std::string LiveCounts(const Counts& counts, std::size_t width);

} // namespace monitor
