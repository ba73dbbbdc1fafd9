#include "monitor/listener.h"

#include "bus/layout.h"
#include "bus/words.h"
#include "monitor/counts_report.h"
#include "monitor/frame_line.h"

#include <algorithm>

namespace monitor {
namespace {

// The live counts are redrawn at most this often.
constexpr std::chrono::milliseconds kStatusPeriod{250};

bus::ReadTime ReadTimeOf(const WallTime& time) {
    return bus::ReadTime(time.unix_us);
}

// The kind, address, words and CRC of a decoded frame or a dropped piece.
void Describe(const bus::Dropped& dropped, FrameLine& line) {
    switch (dropped.fault) {
    case bus::Fault::BadCrc: {
        const auto claimed = bus::ParseIgnoringCrc(dropped.bytes);
        line.kind = LineKind::BadCrc;
        line.address = dropped.bytes[0];
        line.text = claimed ? bus::Words(*claimed) : "frame with a bad CRC";
        line.crc_ok = false;
        return;
    }
    case bus::Fault::Incomplete:
        line.kind = LineKind::Incomplete;
        line.address = dropped.bytes[0];
        line.text = "frame cut short";
        return;
    case bus::Fault::Unknown:
        line.kind = LineKind::NoFrame;
        line.text = "bytes that form no frame";
        return;
    }
}

LineKind KindOf(FrameKind kind) {
    switch (kind) {
    case FrameKind::Request:
        return LineKind::Request;
    case FrameKind::Broadcast:
        return LineKind::Broadcast;
    case FrameKind::Answer:
        break;
    }
    return LineKind::Answer;
}

} // namespace

Listener::Listener(ListenerSettings settings, Output& output)
    : settings_(settings), output_(output),
      decoder_(bus::EndingGap(settings.baud, kReadGranularity)) {}

void Listener::Read(const WallTime& time, std::span<const std::uint8_t> bytes) {
    const bus::ReadTime now = ReadTimeOf(time);
    if (!bytes.empty()) {
        reads_.push_back(time);
    }
    for (const bus::TimedEvent& event : decoder_.Feed(now, bytes)) {
        Show(event);
    }
    counts_.Expire(now);
    UpdateStatus(now);
}

void Listener::Finish(const WallTime& now) {
    for (const bus::TimedEvent& event : decoder_.Finish()) {
        Show(event);
    }
    counts_.Expire(ReadTimeOf(now));
    counts_.EndOfInput();
    output_.Status("");
    if (settings_.json) {
        output_.Line(CountsJson(Tally()));
        return;
    }
    for (const std::string& line : CountsText(Tally())) {
        output_.Line(line);
    }
}

void Listener::Show(const bus::TimedEvent& event) {
    counts_.Expire(event.time);
    FrameLine line;
    line.time = WallTimeOf(event.time);
    if (previous_line_) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(event.time - *previous_line_);
        line.gap_ms = std::max<std::int64_t>(gap.count(), 0); // the clock may have been set back
    }
    previous_line_ = event.time;
    if (const auto* decoded = std::get_if<bus::Decoded>(&event.event)) {
        const Classified classified = counts_.Frame(*decoded, event.time);
        line.kind = KindOf(classified.kind);
        line.address = decoded->bytes[0];
        line.text = bus::Words(classified.reading);
        if (classified.unexpected) {
            line.text += " (no request waiting)";
        }
        line.bytes = decoded->bytes;
        line.crc_ok = true;
    } else {
        const auto& dropped = std::get<bus::Dropped>(event.event);
        counts_.Dropped(dropped);
        Describe(dropped, line);
        line.bytes = dropped.bytes;
    }
    output_.Line(settings_.json ? JsonLine(line) : TextLine(line));
}

// An event's time is the time of one of the reads kept, in order; the ones before it are done.
WallTime Listener::WallTimeOf(bus::ReadTime time) {
    while (reads_.size() > 1 && ReadTimeOf(reads_.front()) != time) {
        reads_.pop_front();
    }
    return reads_.front();
}

void Listener::UpdateStatus(bus::ReadTime now) {
    if (status_shown_ && now - *status_shown_ < kStatusPeriod) {
        return;
    }
    output_.Status(LiveCounts(Tally()));
    status_shown_ = now;
}

} // namespace monitor
