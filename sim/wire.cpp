/*
 * Models the line in time. Bytes the client sends are queued with the time each finishes crossing,
 * answers from the bus are queued with their start times, and foreign frames wait for a quiet
 * line. Advance repeatedly takes the earliest due step (a crossing, the quiet-gap flush, an answer
 * byte, or the start of a foreign frame) until nothing is due by now. Crossed bytes feed the
 * decoder, what it decodes goes to the bus, and the bus's answers are scheduled. unreported_ keeps
 * each fed byte's rate and sender, so a decoded frame takes its first byte's.
 */
#include "sim/wire.h"

#include <algorithm>

namespace sim {
namespace {

constexpr long long kBitsPerByte = 10; // start, 8 data, stop
constexpr long long kNanosecondsPerSecond = 1'000'000'000;
// The silence that ends a frame on a Modbus line: 3.5 characters.
constexpr long long kSilenceBits = 35;

// Adds bytes to the events, joining them to the last event when it carries bytes the same way
// at the same rate.
void AddBytes(std::vector<WireEvent>& events, WireEvent::Kind kind, std::span<const Byte> bytes,
              unsigned rate) {
    // A change of direction or rate starts a new event; otherwise back-to-back crossings merge, so
    // a frame read in pieces shows as one event.
    if (events.empty() || events.back().kind != kind || events.back().rate != rate) {
        events.push_back({kind, {}, {}, rate});
    }
    events.back().bytes.insert(events.back().bytes.end(), bytes.begin(), bytes.end());
}

std::size_t SizeOf(const bus::DecoderEvent& event) {
    // Every decoder event's alternative has a bytes member; its size says how many origins the
    // event uses up.
    return std::visit([](const auto& e) { return e.bytes.size(); }, event);
}

} // namespace

std::chrono::nanoseconds Wire::ByteTime(unsigned rate) const {
    if (!settings_.paced || rate == 0) {
        return std::chrono::nanoseconds(0);
    }
    // Ten bits at the rate: at 9600 bit/s, 10 * 1e9 / 9600 = 1,041,666 ns (truncated). Unpaced or
    // at an unknown rate, bytes take no time.
    return std::chrono::nanoseconds(kBitsPerByte * kNanosecondsPerSecond / rate);
}

void Wire::Receive(Time now, std::span<const Byte> bytes, unsigned rate) {
    const auto step = ByteTime(rate);
    // Paced, a read queues behind bytes still crossing: if the previous read finishes at t+5 ms
    // and this one is read at t+2 ms, its first byte crosses one byte time after t+5 ms.
    Time crossed = settings_.paced ? std::max(now, in_free_.value_or(now)) : now;
    for (const Byte b : bytes) {
        crossed += step;
        incoming_.push_back({b, rate, crossed});
    }
    in_free_ = crossed;
}

Time Wire::NextByteDue(const Outgoing& out) const {
    // Byte number sent+1 is done that many byte times after start; at a zero byte time every byte
    // is due at start.
    return out.start + static_cast<long long>(out.sent + 1) * ByteTime(out.rate);
}

std::optional<Time> Wire::FlushDue() const {
    // Only a partial frame held by the decoder needs the flush, and the gap counts from the last
    // crossing.
    if (!decoder_.Pending() || !last_crossed_) {
        return std::nullopt;
    }
    return *last_crossed_ + kQuietGap;
}

std::optional<Time> Wire::NextDue() const {
    std::optional<Time> due = FlushDue();
    const auto earlier = [&due](Time t) {
        if (!due || t < *due) {
            due = t;
        }
    };
    if (!incoming_.empty()) {
        earlier(incoming_.front().crossed);
    }
    if (!outgoing_.empty()) {
        earlier(NextByteDue(outgoing_.front()));
    }
    if (const auto foreign = ForeignDue()) {
        earlier(*foreign);
    }
    return due;
}

void Wire::SendForeign(Time due, Frame bytes, unsigned rate) {
    foreign_.push_back({due, std::move(bytes), rate});
}

std::optional<Time> Wire::ForeignDue() const {
    // Any byte still to cross, any answer still to send, or a partial frame keeps the foreign
    // frame waiting.
    if (foreign_.empty() || !incoming_.empty() || !outgoing_.empty() || decoder_.Pending()) {
        return std::nullopt;
    }
    const Foreign& next = foreign_.front();
    Time due = next.due;
    // Unpaced too: the other master cannot know the bytes took no time.
    const unsigned rate = next.rate != 0 ? next.rate : kStartRate;
    // Three and a half characters: at 9600 bit/s, 35 * 1e9 / 9600 ≈ 3.65 ms.
    const std::chrono::nanoseconds silence(kSilenceBits * kNanosecondsPerSecond / rate);
    // The silence counts from whichever is later, the last byte heard or the end of the last
    // answer queued.
    for (const auto& busy : {last_crossed_, out_free_}) {
        if (busy) {
            due = std::max(due, *busy + silence);
        }
    }
    return due;
}

std::vector<WireEvent> Wire::Advance(Time now) {
    std::vector<WireEvent> events;
    // One step at a time, the earliest first; at equal times bytes crossing in come before the
    // quiet gap ends a frame, and both before bytes going out. A foreign frame waits for all of
    // them.
    while (true) {
        const auto in =
            incoming_.empty() ? std::nullopt : std::optional<Time>(incoming_.front().crossed);
        const auto flush = FlushDue();
        const auto out =
            outgoing_.empty() ? std::nullopt : std::optional<Time>(NextByteDue(outgoing_.front()));
        // True when t is due by now and no later than any other candidate given; a candidate with
        // no time blocks nothing. The order of the checks below settles ties.
        const auto first = [&](const std::optional<Time>& t, auto... others) {
            return t && *t <= now && ((!others || *t <= *others) && ...);
        };
        if (first(in, flush, out)) {
            Cross(events);
        } else if (first(flush, out)) {
            Flush(events);
        } else if (first(out)) {
            SendNext(events);
        } else if (first(ForeignDue())) {
            StartForeign();
        } else {
            return events;
        }
    }
}

void Wire::StartForeign() {
    // Advance calls this only after ForeignDue gave a time, so the time is there.
    const Time start = *ForeignDue();
    Foreign next = std::move(foreign_.front());
    foreign_.pop_front();
    const auto step = ByteTime(next.rate);
    Time crossed = start;
    for (const Byte b : next.bytes) {
        crossed += step;
        // Marked foreign so that Cross keeps these bytes apart from the client's, even at equal
        // times.
        incoming_.push_back({b, next.rate, crossed, true});
    }
    // Client bytes read while this frame crosses queue after its last byte.
    in_free_ = crossed;
}

void Wire::Cross(std::vector<WireEvent>& events) {
    const Time crossed = incoming_.front().crossed;
    const unsigned rate = incoming_.front().rate; // one read's bytes cross together
    const bool foreign = incoming_.front().foreign;
    std::vector<Byte> bytes;
    // Takes every byte crossing at the same time from the same sender; unpaced, that is a whole
    // read.
    while (!incoming_.empty() && incoming_.front().crossed == crossed &&
           incoming_.front().foreign == foreign) {
        bytes.push_back(incoming_.front().byte);
        unreported_.push_back({incoming_.front().rate, foreign});
        incoming_.pop_front();
    }
    // Restarts the quiet gap and the foreign frame's silence from this crossing.
    last_crossed_ = crossed;
    AddBytes(events, foreign ? WireEvent::Kind::Foreign : WireEvent::Kind::Heard, bytes, rate);
    Deliver(decoder_.Feed(bytes), crossed, events);
}

void Wire::Flush(std::vector<WireEvent>& events) {
    const Time gap_ended = *FlushDue();
    Deliver(decoder_.Flush(), gap_ended, events);
}

void Wire::Deliver(const std::vector<bus::DecoderEvent>& decoded, Time heard,
                   std::vector<WireEvent>& events) {
    for (const bus::DecoderEvent& event : decoded) {
        // The frame's rate and sender are its first byte's.
        const Origin origin = unreported_.empty() ? Origin{0, false} : unreported_.front();
        const unsigned rate = origin.rate;
        // Uses up one origin per byte of the event, clamped so the erase never runs past the end.
        const std::size_t size = std::min(SizeOf(event), unreported_.size());
        unreported_.erase(unreported_.begin(), unreported_.begin() + static_cast<long>(size));

        Reply reply = bus_.Handle(event, rate);
        for (std::string& line : reply.lines) {
            events.push_back({WireEvent::Kind::Line,
                              origin.foreign ? "foreign: " + line : std::move(line),
                              {},
                              0});
        }
        if (reply.answer.empty()) {
            // With no answer to wait for, the rate changes take effect now.
            bus_.ApplyRateChanges(reply.rate_changes);
            continue;
        }
        Time start = heard + settings_.answer_delay;
        // Answers never overlap: heard at t with a 20 ms delay, while the previous answer ends at
        // t+30 ms, this one starts at t+30 ms.
        if (out_free_ && *out_free_ > start) {
            start = *out_free_;
        }
        out_free_ = start + static_cast<long long>(reply.answer.size()) * ByteTime(rate);
        outgoing_.push_back(
            {std::move(reply.answer), 0, rate, start, std::move(reply.rate_changes)});
    }
}

void Wire::SendNext(std::vector<WireEvent>& events) {
    Outgoing& out = outgoing_.front();
    // Paced, each byte is its own step at its own time; unpaced, the rest goes in one step.
    const std::size_t count = settings_.paced ? 1 : out.bytes.size() - out.sent;
    AddBytes(events, WireEvent::Kind::Answered, std::span(out.bytes).subspan(out.sent, count),
             out.rate);
    out.sent += count;
    if (out.sent == out.bytes.size()) {
        // The device's new rate applies only after its last answer byte, so the answer itself goes
        // out at the old rate.
        bus_.ApplyRateChanges(out.rate_changes);
        outgoing_.pop_front();
    }
}

} // namespace sim
