#pragma once
// The monitor's core: the reads of the line in, one line per frame and the counts out.
//
// Frames are split by layouts and CRC (bus/decoder.h). A frame still waiting for bytes is given
// up when the line has been quiet longer than both 3.5 characters and kReadGranularity
// (bus/timed_decoder.h): between the monitor's polls and a USB adapter's own holding of bytes,
// two reads of one frame can lie well apart, so the silence that ends a frame must be longer
// than that (the figures are in README, "How it reads the line"). Each line has the time of the
// read that brought the frame's first byte: its wall time is printed, its steady time decides
// the gaps and time-outs.

#include "bus/timed_decoder.h"
#include "monitor/counts.h"
#include "tool/clock.h"
#include "tool/output.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace monitor {

inline constexpr std::chrono::milliseconds kReadGranularity{50};

struct ListenerSettings {
    unsigned baud = 9600;
    bool json = false;
};

class Listener {
  public:
    Listener(ListenerSettings settings, tool::Output& output);

    // A read made at `time` and what it brought (nothing, for a read that found nothing).
    void Read(const tool::Instant& time, std::span<const std::uint8_t> bytes);

    // The input ended at `now`: what is pending is decided, then the counts are written.
    void Finish(const tool::Instant& now);

    const Counts& Tally() const { return counts_.Tally(); }

  private:
    void Show(const bus::TimedEvent& event);
    tool::WallTime WallTimeOf(bus::ReadTime time);
    void UpdateStatus(bus::ReadTime now);

    ListenerSettings settings_;
    tool::Output& output_;
    bus::TimedDecoder decoder_;
    BusCounts counts_;
    std::deque<tool::Instant> reads_; // reads whose bytes may still be in a line to come
    bus::ReadTime last_read_{};
    std::optional<bus::ReadTime> previous_line_;
    std::optional<bus::ReadTime> status_shown_;
};

} // namespace monitor
