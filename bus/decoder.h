#pragma once
// Splits the byte stream of the line into frames.
//
// At each position the decoder tries the layouts that fit there (bus/layout.h), shortest first,
// and takes the first whose CRC holds: that run is a frame. A layout still waiting for its bytes
// holds the decision until they arrive, unless a shorter layout has already been taken. Where
// nothing fits, it drops one byte and tries the next position, so it falls back into step after
// noise, a lost byte or a truncated frame. Bytes that might still become a frame are kept until
// more arrive, or until the caller reports a quiet gap on the line (Flush); then whatever is left
// is decided with no more bytes to come.
//
// Shortest first keeps each decision inside the frame's own bytes: what follows a frame never
// changes how it reads, so the frames it reports, sent again back to back, read the same. The
// price: a longer frame whose first bytes happen to form a shorter one with a good CRC (one
// chance in 65,536 for a given content) reads as that shorter frame and bytes that form no frame.
// No frame the console sends is such a frame (tests/bus/decoder_test.cpp tries them all).
//
// Dropped bytes are collected and reported, as one event per piece, when the next frame starts
// or at the gap: a piece with a frame's shape and length is a bad CRC, a piece that starts like
// a frame but ends too soon is incomplete, anything else is unknown. How the last of them read
// depends on what follows, so a long run of noise is reported early only as far as no byte to
// come can change it: its settled start goes out as unknown bytes, in pieces, and the rest is
// kept. A line of frames with bad CRCs back to back is kept up to a bound, then decided as it
// stands, so memory stays bounded whatever the line carries.
//
// The decoder does no I/O and keeps no clock; feed it bytes in any chunks.

#include "bus/message.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <variant>
#include <vector>

namespace bus {

struct Decoded {
    Message message; // the first of the frame's readings (bus/layout.h)
    Frame bytes;     // as received; equal to Encode(message)
    bool operator==(const Decoded&) const = default;
};

enum class Fault { BadCrc, Incomplete, Unknown };

struct Dropped {
    Fault fault = Fault::Unknown;
    Frame bytes;
    bool operator==(const Dropped&) const = default;
};

using DecoderEvent = std::variant<Decoded, Dropped>;

// Unknown bytes are reported once this many are kept.
inline constexpr std::size_t kMaxDropped = 256;

class Decoder {
  public:
    // `max_dropped`: how many dropped bytes are kept before the settled ones are reported.
    explicit Decoder(std::size_t max_dropped = kMaxDropped)
        : max_dropped_(std::max<std::size_t>(max_dropped, 1)), report_at_(max_dropped_) {}

    // Takes bytes from the line; returns the frames (and dropped pieces) they complete.
    std::vector<DecoderEvent> Feed(std::span<const Byte> bytes);

    // The line has been quiet: nothing more belongs to the frame in progress. Returns what the
    // kept bytes turn out to be; afterwards nothing is pending.
    std::vector<DecoderEvent> Flush();

    // True while bytes are kept that Flush would decide.
    bool Pending() const { return pos_ < buffer_.size() || !dropped_.empty(); }

  private:
    void Scan(bool final, std::vector<DecoderEvent>& out);
    void ReportSettled(std::vector<DecoderEvent>& out);
    void ReportDropped(std::vector<DecoderEvent>& out);

    std::size_t max_dropped_;
    std::size_t report_at_; // the size of dropped_ at which ReportSettled runs next
    std::vector<Byte> buffer_;
    std::size_t pos_ = 0; // first byte of buffer_ not yet decided
    std::vector<Byte> dropped_;
};

} // namespace bus
