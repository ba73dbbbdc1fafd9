// The bus decoder on any byte stream, fed as reads of any size at any times, some finding
// nothing, with pauses around the ending gap:
// - the gap rule: the events are exactly those of the plain decoder told of a quiet gap (Flush)
//   before each read that comes more than the ending gap after the last read that brought bytes,
//   and no other time; each event has the time of the read that brought its first byte;
// - it never loses, invents or reorders a byte: the frames and dropped pieces it reports, in
//   order, are the stream so far, less only the bytes still pending; after a gap nothing is;
// - a decoded frame re-encodes to the same bytes and parses back to the same message;
// - a piece dropped as a bad CRC has a frame's shape and length and does not parse;
// - the decoded frames sent again back to back, in one piece, decode to the same messages with
//   nothing dropped;
// - the limit on dropped bytes kept changes nothing but where a run of unknown bytes is cut: the
//   events equal those of a decoder whose limit lies beyond the input, once neighbouring pieces
//   of unknown bytes are joined.
//
// Input: one byte that sets the read sizes (and, with bit 7, the pauses between reads), then
// the bytes of the line.

#include "bus/decoder.h"
#include "bus/layout.h"
#include "bus/message.h"
#include "bus/timed_decoder.h"
#include "fuzz/fuzz_check.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;
using bus::Byte;
using bus::Frame;
using bus::ReadTime;

constexpr auto kEndingGap = 50ms;

struct Received {
    Frame bytes; // every byte of every event, in order
    std::vector<bus::Decoded> frames;
};

std::size_t ByteCount(const bus::DecoderEvent& event) {
    return std::visit([](const auto& e) { return e.bytes.size(); }, event);
}

void Check(const bus::DecoderEvent& event, Received& received) {
    if (const auto* decoded = std::get_if<bus::Decoded>(&event)) {
        FUZZ_CHECK(bus::Encode(decoded->message) == decoded->bytes);
        const auto parsed = bus::Parse(decoded->bytes);
        FUZZ_CHECK(parsed.has_value() && *parsed == decoded->message);
        received.frames.push_back(*decoded);
        received.bytes.insert(received.bytes.end(), decoded->bytes.begin(), decoded->bytes.end());
        return;
    }
    const auto& dropped = std::get<bus::Dropped>(event);
    FUZZ_CHECK(!dropped.bytes.empty());
    if (dropped.fault == bus::Fault::BadCrc) {
        const bus::Shapes shapes = bus::MatchShapes(dropped.bytes);
        FUZZ_CHECK(std::any_of(shapes.begin(), shapes.end(), [&](const bus::Shape& shape) {
            return shape.fit == bus::Fit::Whole && shape.length == dropped.bytes.size();
        }));
        FUZZ_CHECK(bus::Readings(dropped.bytes).empty());
    }
    received.bytes.insert(received.bytes.end(), dropped.bytes.begin(), dropped.bytes.end());
}

// The reads so far: where each one's bytes start in the stream, and its time.
struct Read {
    std::size_t first_byte;
    ReadTime time;
};

// The timed events against the reference's, event for event, and their times against the
// reads that brought their first bytes.
void CheckTimed(const std::vector<bus::TimedEvent>& timed,
                const std::vector<bus::DecoderEvent>& reference, const std::vector<Read>& reads,
                Received& received) {
    FUZZ_CHECK(timed.size() == reference.size());
    for (std::size_t i = 0; i < timed.size(); ++i) {
        FUZZ_CHECK(timed[i].event == reference[i]);
        const std::size_t first_byte = received.bytes.size();
        const auto read = std::find_if(reads.rbegin(), reads.rend(),
                                       [&](const Read& r) { return r.first_byte <= first_byte; });
        FUZZ_CHECK(read != reads.rend() && timed[i].time == read->time);
        Check(timed[i].event, received);
        FUZZ_CHECK(received.bytes.size() == first_byte + ByteCount(timed[i].event));
    }
}

// What has been reported so far is the start of what was fed, and all of it once nothing is
// pending.
void CheckAccounted(bool pending, const Received& received, std::span<const Byte> fed) {
    FUZZ_CHECK(received.bytes.size() <= fed.size());
    FUZZ_CHECK(std::equal(received.bytes.begin(), received.bytes.end(), fed.begin()));
    FUZZ_CHECK(pending || received.bytes.size() == fed.size());
}

// The events with neighbouring pieces of unknown bytes joined into one.
std::vector<bus::DecoderEvent> JoinUnknown(const std::vector<bus::DecoderEvent>& events) {
    std::vector<bus::DecoderEvent> joined;
    for (const bus::DecoderEvent& event : events) {
        const auto* dropped = std::get_if<bus::Dropped>(&event);
        auto* last = joined.empty() ? nullptr : std::get_if<bus::Dropped>(&joined.back());
        if (dropped != nullptr && dropped->fault == bus::Fault::Unknown && last != nullptr &&
            last->fault == bus::Fault::Unknown) {
            last->bytes.insert(last->bytes.end(), dropped->bytes.begin(), dropped->bytes.end());
        } else {
            joined.push_back(event);
        }
    }
    return joined;
}

void Collect(std::vector<bus::DecoderEvent>& all, const std::vector<bus::DecoderEvent>& events) {
    all.insert(all.end(), events.begin(), events.end());
}

// A pause before the next read: none, some, the ending gap exactly, just over it, or long.
std::chrono::microseconds Pause(std::uint32_t random) {
    static constexpr std::chrono::microseconds kPauses[] = {
        0us, 0us, 0us, 10ms, kEndingGap, kEndingGap + 1us, 200ms, 3s};
    return kPauses[random % std::size(kPauses)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool pauses = (data[0] & 0x80) != 0;
    std::uint32_t random = data[0] & 0x7F;
    const std::span<const Byte> line(data + 1, size - 1);

    bus::TimedDecoder decoder(kEndingGap);
    bus::Decoder reference;
    bus::Decoder keeps_everything(line.size() + 1);
    std::vector<bus::DecoderEvent> all_events;
    std::vector<bus::DecoderEvent> all_kept;
    Received received;
    std::vector<Read> reads;
    ReadTime now{};
    ReadTime last_bytes{};
    std::size_t fed = 0;
    while (fed < line.size()) {
        random = random * 1103515245u + 12345u;
        if (pauses) {
            now += Pause(random >> 24);
        }
        // One read in eight finds nothing.
        const std::size_t chunk =
            (random >> 8) % 8 == 0
                ? 0
                : std::min<std::size_t>(1 + (random >> 16) % 64, line.size() - fed);
        std::vector<bus::DecoderEvent> expected;
        if (reference.Pending() && now - last_bytes > kEndingGap) {
            expected = reference.Flush();
            FUZZ_CHECK(!reference.Pending());
            Collect(all_kept, keeps_everything.Flush());
        }
        if (chunk > 0) {
            reads.push_back({fed, now});
            last_bytes = now;
            for (auto& event : reference.Feed(line.subspan(fed, chunk))) {
                expected.push_back(std::move(event));
            }
            Collect(all_kept, keeps_everything.Feed(line.subspan(fed, chunk)));
        }
        Collect(all_events, expected);
        CheckTimed(decoder.Feed(now, line.subspan(fed, chunk)), expected, reads, received);
        fed += chunk;
        FUZZ_CHECK(decoder.Pending() == reference.Pending());
        CheckAccounted(decoder.Pending(), received, line.first(fed));
    }
    const auto last = reference.Flush();
    Collect(all_events, last);
    Collect(all_kept, keeps_everything.Flush());
    CheckTimed(decoder.Finish(), last, reads, received);
    FUZZ_CHECK(!decoder.Pending());
    FUZZ_CHECK(JoinUnknown(all_events) == JoinUnknown(all_kept));
    CheckAccounted(decoder.Pending(), received, line);

    Frame clean;
    for (const auto& frame : received.frames) {
        clean.insert(clean.end(), frame.bytes.begin(), frame.bytes.end());
    }
    bus::Decoder again;
    auto events = again.Feed(clean);
    const auto rest = again.Flush();
    events.insert(events.end(), rest.begin(), rest.end());
    FUZZ_CHECK(events.size() == received.frames.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto* decoded = std::get_if<bus::Decoded>(&events[i]);
        FUZZ_CHECK(decoded != nullptr && decoded->message == received.frames[i].message);
    }
    return 0;
}
