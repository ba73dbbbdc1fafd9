#include "monitor/listener.h"

#include "bus/layout.h"
#include "bus/words.h"
#include "monitor/report.h"

#include <algorithm>

namespace monitor {
namespace {

// The live counts are redrawn at most this often.
constexpr std::chrono::milliseconds kStatusPeriod{250};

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

Listener::Listener(ListenerSettings settings, tool::Output& output)
    : settings_(settings), output_(output),
      decoder_(bus::EndingGap(settings.baud, kReadGranularity)) {}

void Listener::Read(const tool::Instant& time, std::span<const std::uint8_t> bytes) {
    // A replayed record keeps its times, which may go back where its computer's clock was set
    // back: that read counts as made no later than the one before.
    const bus::ReadTime now = std::max(time.steady, last_read_);
    last_read_ = now;
    if (!bytes.empty()) {
        reads_.push_back({now, time.wall});
    }
    for (const bus::TimedEvent& event : decoder_.Feed(now, bytes)) {
        Show(event);
    }
    // A frame still coming may be the answer a request waits for: it began in time.
    counts_.Expire(std::min(now, decoder_.PendingSince().value_or(now)));
    UpdateStatus(now);
}

void Listener::Finish(const tool::Instant& now) {
    for (const bus::TimedEvent& event : decoder_.Finish()) {
        Show(event);
    }
    counts_.Expire(std::max(now.steady, last_read_));
    counts_.EndOfInput();
    output_.Status("");
    if (settings_.json) {
        output_.Line(CountsJson(Tally()));
        return;
    }
    for (const std::string& line : CountsText(Tally())) {
        output_.Line(line);
    }
    if (Tally().other_rate_likely) {
        output_.Line("most of what a second brought was damaged: the line may run at another rate "
                     "than " +
                     std::to_string(settings_.baud) + " baud");
    }
}

void Listener::Show(const bus::TimedEvent& event) {
    counts_.Expire(event.time);
    FrameLine line;
    line.time = WallTimeOf(event.time);
    if (previous_line_) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(event.time - *previous_line_);
        line.gap_ms = gap.count();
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
        const bus::Dropped dropped = AsHeard(std::get<bus::Dropped>(event.event));
        counts_.Dropped(dropped, event.time);
        Describe(dropped, line);
        line.bytes = dropped.bytes;
    }
    output_.Line(settings_.json ? JsonLine(line) : TextLine(line));
}

// An event's time is the time of one of the reads kept, in order; the ones before it are done.
tool::WallTime Listener::WallTimeOf(bus::ReadTime time) {
    while (reads_.size() > 1 && reads_.front().steady != time) {
        reads_.pop_front();
    }
    return reads_.front().wall;
}

void Listener::UpdateStatus(bus::ReadTime now) {
    if (status_shown_ && now - *status_shown_ < kStatusPeriod) {
        return;
    }
    output_.Status(LiveCounts(Tally(), output_.StatusWidth()));
    status_shown_ = now;
}

} // namespace monitor
