/*
 * Runs one step on the serial line. It waits for Modbus RTU quiet, writes the frame, then polls
 * the port and feeds both a gap-timed and an untimed decoder until one yields the answer or the
 * deadline passes. Run wraps SendAndWait in retries, SendAndWait hands each decoded or dropped
 * frame to Take, and Drain collects what arrived between steps. quiet_since_ is the only state
 * kept across steps: every read that brings bytes moves it, and the next send waits 3.5 characters
 * past it.
 */
#include "ctl/exchange.h"

#include "bus/layout.h"
#include "bus/role.h"
#include "bus/timed_decoder.h"
#include "bus/words.h"
#include "frame/hex_text.h"

#include <algorithm>

namespace ctl {
namespace {

// The most bytes asked of the port in one read.
constexpr int kMostRead = 4096;

// A frame with a bad CRC is described by what it claims to be, when its bytes still parse without
// the CRC.
std::string DroppedWords(const bus::Dropped& dropped) {
    switch (dropped.fault) {
    case bus::Fault::BadCrc:
        if (const auto claimed = bus::ParseIgnoringCrc(dropped.bytes)) {
            return bus::Words(*claimed) + " (bad CRC)";
        }
        return "a frame with a bad CRC";
    case bus::Fault::Incomplete:
        return "a frame cut short";
    case bus::Fault::Unknown:
        break;
    }
    return "bytes that form no frame";
}

// 12345 µs gives 12.345.
double Milliseconds(std::chrono::microseconds time) {
    return static_cast<double>(time.count()) / 1000.0;
}

} // namespace

bool AsExpected(Outcome outcome) {
    return outcome == Outcome::Answered || outcome == Outcome::Sent;
}

// Ten bits a byte, rounded up to whole microseconds. 8 bytes at 9600 baud are 80 bits, and
// (80,000,000 + 9,599) / 9,600 gives 8334 µs. A rate of 0 counts as 1, so the division never
// divides by zero.
std::chrono::microseconds WireTime(std::size_t bytes, unsigned baud) {
    const std::uint64_t bits = std::uint64_t{bytes} * 10;
    const std::uint64_t rate = std::max(baud, 1u);
    return std::chrono::microseconds((bits * 1'000'000 + rate - 1) / rate);
}

Result Exchange::Run(const Step& step) {
    // Only steps that await an answer are retried. With retries at 2, a lost answer gives up to
    // three attempts.
    const bool retried = step.expect == Expect::Answer;
    Result result;
    for (int attempt = 1;; ++attempt) {
        Result tried = SendAndWait(step);
        tried.attempts = attempt;
        // Later attempts keep the first send time and put what earlier attempts heard ahead of
        // their own, so nothing heard is dropped between attempts.
        if (attempt > 1) {
            tried.sent_at = result.sent_at;
            tried.heard.insert(tried.heard.begin(), result.heard.begin(), result.heard.end());
        }
        result = std::move(tried);
        const bool lost = result.outcome == Outcome::NoAnswer || result.outcome == Outcome::BadCrc;
        // An answer, an exception, a port failure or a broadcast ends the loop at once. So does a
        // stop request, which is checked only after an attempt has finished.
        if (!lost || !retried || attempt > settings_.retries || stop_requested_()) {
            break;
        }
    }
    // A set baud whose answer never arrived may still have taken effect, so it is reported as
    // Unconfirmed rather than lost.
    if (step.expect == Expect::RateChange &&
        (result.outcome == Outcome::NoAnswer || result.outcome == Outcome::BadCrc)) {
        result.outcome = Outcome::Unconfirmed;
    }
    return result;
}

Result Exchange::SendAndWait(const Step& step) {
    Result result;
    const int echoes_due = settings_.line_echo ? 1 : 0;
    // A step rate of 0 means the line's own rate. The port is switched before anything is read, so
    // the drain below already listens at the step's rate.
    const unsigned baud = step.baud != 0 ? step.baud : settings_.baud;
    if (std::string error = port_.SetRate(baud); !error.empty()) {
        result.outcome = Outcome::Failed;
        result.words = error;
        return result;
    }
    // What came late for an earlier step is heard before this one starts.
    Drain(result);
    // Modbus RTU: a frame starts after 3.5 characters of silence.
    const auto silence = bus::CharacterGap(baud);
    // Sleeps until 3.5 characters have passed since the line last brought bytes. The time is
    // rechecked after each sleep, so the full gap is kept.
    for (auto now = clock_.Now().steady; now - quiet_since_ < silence; now = clock_.Now().steady) {
        clock_.Sleep(silence - (now - quiet_since_));
    }
    result.sent_at = clock_.Now().wall;
    // Any nonzero return is the library's failure code, kept in result.failure.
    if (const int written = port_.Write(step.bytes); written != 0) {
        result.outcome = Outcome::Failed;
        result.failure = written;
        return result;
    }
    const auto sent = clock_.Now().steady;
    const auto request = bus::Parse(step.bytes);
    const bool broadcast = step.expect == Expect::Broadcast;
    // A broadcast expects no bytes back. A request that parses expects the length
    // bus::AnswerLength gives, and one that does not parse is allowed as many bytes as it sent.
    const std::size_t answer_length = broadcast ? 0
                                      : request ? bus::AnswerLength(*request, step.bytes)
                                                : step.bytes.size();
    // Counts from after the write: the wire time of request and answer together, plus the margin,
    // or plus kBroadcastQuiet for a broadcast.
    const auto deadline = sent + WireTime(step.bytes.size() + answer_length, baud) +
                          (broadcast ? kBroadcastQuiet : settings_.margin);
    // A broadcast is done once sent. Any other step counts as lost until a frame from its address
    // says otherwise.
    result.outcome = broadcast ? Outcome::Sent : Outcome::NoAnswer;

    // Two readings of the line: one where 3.5 characters of quiet end a frame, as Modbus RTU
    // has it, so that a frame cut short never holds the answer back; and one by layouts and CRC
    // alone, since an adapter or a busy machine can hand on one frame's bytes in batches
    // further apart than that. The first to find the answer ends the step.
    const auto never = std::chrono::microseconds::max();
    // Each reading starts from a copy of result, so both carry what Drain heard. Each keeps its
    // own outcome and echo count.
    Reading readings[] = {
        {bus::TimedDecoder(bus::EndingGap(baud, kReadInterval)), result, echoes_due},
        {bus::TimedDecoder(never), result, echoes_due},
    };
    std::vector<std::uint8_t> bytes;
    while (true) {
        bytes.clear();
        if (const int got = port_.Read(bytes, kMostRead); got < 0) {
            result.outcome = Outcome::Failed;
            result.failure = got;
            return result;
        }
        const auto now = clock_.Now().steady;
        if (!bytes.empty()) {
            // Only a read that brings bytes resets the quiet time the next send waits out.
            quiet_since_ = now;
        }
        for (Reading& reading : readings) {
            for (const bus::TimedEvent& event : reading.decoder.Feed(now, bytes)) {
                if (Take(event.event, step, sent, now, reading)) {
                    return reading.result;
                }
            }
        }
        // The deadline is checked after feeding, so bytes from the last read can still complete
        // the answer.
        if (now >= deadline) {
            break;
        }
        clock_.Sleep(kReadInterval);
    }
    const auto now = clock_.Now().steady;
    // After the deadline each decoder gives up what it still holds, and that may still be the
    // answer.
    for (Reading& reading : readings) {
        for (const bus::TimedEvent& event : reading.decoder.Finish()) {
            if (Take(event.event, step, sent, now, reading)) {
                return reading.result;
            }
        }
    }
    // Neither reading found the answer, so the gap-timed one reports, with whatever it noted.
    return readings[0].result; // as Modbus RTU reads the line
}

bool Exchange::Take(const bus::DecoderEvent& event, const Step& step,
                    std::chrono::microseconds sent, std::chrono::microseconds now,
                    Reading& reading) {
    Result& result = reading.result;
    // Address 0 is a broadcast. A step to it, like one marked Broadcast, awaits nothing, and
    // everything heard is only noted.
    const bus::Byte address = step.bytes.empty() ? 0 : step.bytes[0];
    const bool awaited = step.expect != Expect::Broadcast && address != 0;
    if (const auto* dropped = std::get_if<bus::Dropped>(&event)) {
        // A damaged frame from our address is taken only while nothing better has come. A later
        // one, or one from another address, goes to heard.
        const bool ours =
            awaited && dropped->fault == bus::Fault::BadCrc && dropped->bytes[0] == address;
        if (ours && result.outcome == Outcome::NoAnswer) {
            result.outcome = Outcome::BadCrc;
            result.answer = dropped->bytes;
            result.words = DroppedWords(*dropped);
        } else {
            result.heard.push_back({dropped->bytes, DroppedWords(*dropped)});
        }
        return false;
    }
    const auto& decoded = std::get<bus::Decoded>(event);
    // With line echo on, one frame equal to the request is skipped. A second copy is heard like
    // any other frame.
    if (reading.echoes_due > 0 && std::ranges::equal(decoded.bytes, step.bytes)) {
        --reading.echoes_due; // the line's own copy of what was sent
        return false;
    }
    if (!awaited || decoded.bytes[0] != address) {
        result.heard.push_back({decoded.bytes, bus::Words(decoded.message)});
        return false;
    }
    const auto request = bus::Parse(step.bytes);
    // bus::Readings may give several ways to read the bytes, and any one that bus::Answers pairs
    // with the request ends the step. An exception reply ends it as Other, a normal one as
    // Answered.
    for (const bus::Message& message : bus::Readings(decoded.bytes)) {
        if (request && bus::Answers(message, decoded.bytes, *request, step.bytes)) {
            const bool exception = std::holds_alternative<bus::Exception>(message);
            result.outcome = exception ? Outcome::Other : Outcome::Answered;
            result.answer = decoded.bytes;
            result.words = bus::Words(message);
            result.round_trip_ms = Milliseconds(now - sent);
            return true;
        }
    }
    // From the device, but not the answer: noted, and the wait goes on.
    if (result.outcome == Outcome::NoAnswer || result.outcome == Outcome::BadCrc) {
        result.outcome = Outcome::Other;
        result.answer = decoded.bytes;
        result.words = bus::Words(decoded.message);
        result.round_trip_ms = Milliseconds(now - sent);
    } else {
        result.heard.push_back({decoded.bytes, bus::Words(decoded.message)});
    }
    return false;
}

// Reads what waits on the line before a frame is sent.
void Exchange::Drain(Result& result) {
    std::vector<std::uint8_t> bytes;
    // One read only: when nothing is waiting, or the read fails, the step's record is left alone.
    if (port_.Read(bytes, kMostRead) <= 0) {
        return;
    }
    quiet_since_ = clock_.Now().steady;
    // An untimed decoder, flushed at once, since these bytes belong to no step and are only
    // reported.
    bus::Decoder decoder;
    auto events = decoder.Feed(bytes);
    const auto rest = decoder.Flush();
    events.insert(events.end(), rest.begin(), rest.end());
    for (const bus::DecoderEvent& event : events) {
        if (const auto* decoded = std::get_if<bus::Decoded>(&event)) {
            result.heard.push_back({decoded->bytes, bus::Words(decoded->message)});
        } else {
            const auto& dropped = std::get<bus::Dropped>(event);
            result.heard.push_back({dropped.bytes, DroppedWords(dropped)});
        }
    }
}

} // namespace ctl
