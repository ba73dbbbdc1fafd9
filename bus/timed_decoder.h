#pragma once
// The decoder fed with reads and the times they were made, which gives each frame a time and
// lets silence on the line end a frame that will never be finished.
//
// A listener polls its port and USB adapters hand over bytes in batches, so the bytes of one
// frame can come in reads some milliseconds apart, and the 3.5-character silence that ends an
// RTU frame cannot be seen at high rates. Frames are therefore split by layouts and CRC alone
// (bus/decoder.h). Time only decides what nothing else can: a frame still waiting for bytes is
// given up (and reported as it is) when the line has been quiet for longer than both 3.5
// characters at the line's rate and the listener's read granularity, the longest a pause between
// two reads of one frame can look. A pause of that length exactly does not end it.
//
// Times are the times of the reads, on any clock that does not go back: an event's time is the
// time of the read that brought its first byte.

#include "bus/decoder.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace bus {

using ReadTime = std::chrono::microseconds;

// 3.5 characters of 10 bits (start, 8 data, stop) at `baud`.
std::chrono::microseconds CharacterGap(unsigned baud);

// The silence that ends a pending frame: longer than both the 3.5-character gap and the read
// granularity.
std::chrono::microseconds EndingGap(unsigned baud, std::chrono::microseconds granularity);

struct TimedEvent {
    DecoderEvent event;
    ReadTime time; // of the read that brought its first byte
};

class TimedDecoder {
  public:
    explicit TimedDecoder(std::chrono::microseconds ending_gap) : ending_gap_(ending_gap) {}

    // A read at `time` that brought `bytes` (none is a read that found nothing).
    std::vector<TimedEvent> Feed(ReadTime time, std::span<const Byte> bytes);

    // No more bytes will come: everything pending is decided.
    std::vector<TimedEvent> Finish();

    bool Pending() const { return decoder_.Pending(); }

    // The time of the read that brought the first byte still pending; nullopt when none is.
    std::optional<ReadTime> PendingSince() const;

  private:
    void Stamp(std::vector<DecoderEvent> events, std::vector<TimedEvent>& out);

    struct Read {
        std::uint64_t first_byte; // its first byte's place in the stream
        ReadTime time;
    };

    Decoder decoder_;
    std::chrono::microseconds ending_gap_;
    std::deque<Read> reads_;     // the reads whose bytes are not all reported yet
    std::uint64_t fed_ = 0;      // bytes fed so far
    std::uint64_t reported_ = 0; // bytes reported in events so far
    ReadTime last_bytes_{};      // time of the last read that brought bytes
};

} // namespace bus
