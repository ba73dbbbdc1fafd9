#pragma once
// One line per frame, as text or as a JSON object:
//
//   14:27:03.512         -  @1   request    control: on 1 3, enabled 1-16 | 01 10 00 ... | CRC good
//   14:27:03.531    +19 ms  @1   answer     write registers response: 0x001F-0x0021 (3) | ...
//   14:27:05.100  +1569 ms  -    no frame   bytes that form no frame | AA BB CC | -
//
//   {"time":"2026-12-11T14:27:03.531+01:00","gap_ms":19,"address":1,"kind":"answer",
//    "text":"write registers response: 0x001F-0x0021 (3)","bytes":"01 10 00 1F 00 03 B1 CE",
//    "crc_ok":true}
//
// The gap is the time since the previous line's read. Bytes that form no frame have no address
// and no CRC (null in JSON), nor has a frame cut short.

#include "bus/message.h"
#include "monitor/wall_time.h"

#include <cstdint>
#include <optional>
#include <string>

namespace monitor {

enum class LineKind { Request, Broadcast, Answer, BadCrc, Incomplete, NoFrame };

struct FrameLine {
    WallTime time;
    std::optional<std::int64_t> gap_ms; // none for the first line
    std::optional<bus::Byte> address;
    LineKind kind = LineKind::NoFrame;
    std::string text;
    bus::Frame bytes;
    std::optional<bool> crc_ok;
};

std::string TextLine(const FrameLine& line);
std::string JsonLine(const FrameLine& line);

} // namespace monitor
