/*
 * Stamps the decoder's events with read times. Each read with bytes is remembered by its offset in
 * the byte stream. Each event the decoder returns takes the time of the read holding its first
 * byte, and reads before that one are dropped. Silence is noticed only on a later Feed, which may
 * bring no bytes at all: a pending frame is flushed when that call comes more than the ending gap
 * after the last read that brought bytes.
 */
#include "bus/timed_decoder.h"

#include <algorithm>

namespace bus {
namespace {

// 3.5 characters of 10 bits.
constexpr std::int64_t kGapBits = 35;

std::size_t ByteCount(const DecoderEvent& event) {
    return std::visit([](const auto& e) { return e.bytes.size(); }, event);
}

} // namespace

std::chrono::microseconds CharacterGap(unsigned baud) {
    const std::int64_t rate = std::max(baud, 1u);
    // Baud 0 is taken as 1 to avoid dividing by zero; at 9600 baud, 35,000,000 / 9600 = 3645.8
    // rounds up to 3646 µs.
    return std::chrono::microseconds((kGapBits * 1'000'000 + rate - 1) / rate); // rounded up
}

std::chrono::microseconds EndingGap(unsigned baud, std::chrono::microseconds granularity) {
    return std::max(CharacterGap(baud), granularity);
}

std::vector<TimedEvent> TimedDecoder::Feed(ReadTime time, std::span<const Byte> bytes) {
    std::vector<TimedEvent> out;
    // The comparison is strict, so a pause of exactly the ending gap keeps the frame pending; the
    // flush runs before the new bytes so they start a fresh frame.
    if (decoder_.Pending() && time - last_bytes_ > ending_gap_) {
        Stamp(decoder_.Flush(), out);
    }
    if (!bytes.empty()) {
        reads_.push_back({fed_, time});
        fed_ += bytes.size();
        last_bytes_ = time;
        Stamp(decoder_.Feed(bytes), out);
    }
    return out;
}

std::optional<ReadTime> TimedDecoder::PendingSince() const {
    if (!Pending()) {
        return std::nullopt;
    }
    const auto holds_it = std::find_if(reads_.rbegin(), reads_.rend(), [this](const Read& read) {
        return read.first_byte <= reported_;
    });
    return holds_it == reads_.rend() ? reads_.front().time : holds_it->time;
}

std::vector<TimedEvent> TimedDecoder::Finish() {
    std::vector<TimedEvent> out;
    Stamp(decoder_.Flush(), out);
    return out;
}

void TimedDecoder::Stamp(std::vector<DecoderEvent> events, std::vector<TimedEvent>& out) {
    for (DecoderEvent& event : events) {
        // The read that holds the event's first byte is the last one starting at or before it.
        while (reads_.size() > 1 && reads_[1].first_byte <= reported_) {
            reads_.pop_front();
        }
        reported_ += ByteCount(event);
        out.push_back({std::move(event), reads_.front().time});
    }
}

} // namespace bus
