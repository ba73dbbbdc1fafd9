#include "line/exchange.h"

#include "bus/layout.h"
#include "bus/role.h"
#include "bus/words.h"

#include <algorithm>
#include <optional>

namespace line {
namespace {

constexpr int kMostRead = 4096;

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

double Milliseconds(std::chrono::microseconds time) {
    return static_cast<double>(time.count()) / 1000.0;
}

// What one attempt is waiting for: the request as sent and what it asks.
struct Awaited {
    const Step& step;
    std::optional<bus::Message> request;
    bool answered; // an answer is awaited from the step's address
};

// One way of splitting the line into frames, and what the step heard through it.
struct Reading {
    bus::TimedDecoder decoder;
    std::vector<Heard> heard;
    int echoes_due; // copies of the frame sent that the line still owes
};

// Notes what a decoder event is to the step; true when it is the answer (or the device's refusal).
bool Take(const bus::DecoderEvent& event, const Awaited& awaited, int attempt, double after_ms,
          Reading& reading) {
    const bus::Byte address = awaited.step.bytes.empty() ? 0 : awaited.step.bytes[0];
    if (const auto* dropped = std::get_if<bus::Dropped>(&event)) {
        const bool ours = awaited.answered && dropped->fault == bus::Fault::BadCrc &&
                          dropped->bytes[0] == address;
        reading.heard.push_back({dropped->bytes, DroppedWords(*dropped), attempt, after_ms,
                                 ours ? Relation::Damaged : Relation::Other});
        return false;
    }
    const auto& decoded = std::get<bus::Decoded>(event);
    if (reading.echoes_due > 0 && std::ranges::equal(decoded.bytes, awaited.step.bytes)) {
        --reading.echoes_due; // the line's own copy of what was sent
        return false;
    }
    Heard heard{decoded.bytes, bus::Words(decoded.message), attempt, after_ms, Relation::Other};
    if (awaited.answered && decoded.bytes[0] == address) {
        heard.relation = Relation::Device;
        for (const bus::Message& message : bus::Readings(decoded.bytes)) {
            if (awaited.request &&
                bus::Answers(message, decoded.bytes, *awaited.request, awaited.step.bytes)) {
                const bool exception = std::holds_alternative<bus::Exception>(message);
                heard.relation = exception ? Relation::Refusal : Relation::Answer;
                heard.words = bus::Words(message);
                break;
            }
        }
    }
    reading.heard.push_back(std::move(heard));
    const Relation relation = reading.heard.back().relation;
    return relation == Relation::Answer || relation == Relation::Refusal;
}

} // namespace

std::chrono::microseconds WireTime(std::size_t bytes, unsigned baud) {
    const std::uint64_t bits = std::uint64_t{bytes} * 10;
    const std::uint64_t rate = std::max(baud, 1u);
    return std::chrono::microseconds((bits * 1'000'000 + rate - 1) / rate);
}

Result Exchange::Run(const Step& step) {
    const bus::Asks asks = bus::WhatItAsks(step.bytes);
    Result result;
    for (int attempt = 1;; ++attempt) {
        result.attempts = attempt;
        const WaitEnd end = SendAndWait(step, asks, attempt, result);
        if (end == WaitEnd::PortFailed) {
            result.outcome = Outcome::Failed;
            result.decided_by.reset();
            return result;
        }
        const Decision decision = Decide(result.heard, attempt, asks);
        result.outcome = decision.outcome;
        result.decided_by = decision.by;
        const bool lost = result.outcome == Outcome::NoAnswer || result.outcome == Outcome::BadCrc;
        if (!lost) {
            break;
        }
        if (asks == bus::Asks::RateChange) {
            result.outcome = Outcome::Unconfirmed;
            break;
        }
        const bool again = attempt <= settings_.retries;
        if (end == WaitEnd::Stop || (again && stop_requested_())) {
            result.outcome = Outcome::Stopped;
            break;
        }
        if (!again) {
            break;
        }
    }
    return result;
}

Exchange::WaitEnd Exchange::SendAndWait(const Step& step, bus::Asks asks, int attempt,
                                        Result& result) {
    const unsigned baud = step.baud != 0 ? step.baud : settings_.baud;
    if (attempt == 1) {
        result.sent_at = clock_.Now().wall; // again once the frame goes
    }
    if (std::string error = port_.SetRate(baud); !error.empty()) {
        result.error = std::move(error);
        return WaitEnd::PortFailed;
    }
    // What came late for an earlier step (or attempt) is heard before this one starts.
    Drain(attempt, result);
    // Modbus RTU: a frame starts after 3.5 characters of silence.
    const auto silence = bus::CharacterGap(baud);
    for (auto now = clock_.Now().steady; now - quiet_since_ < silence; now = clock_.Now().steady) {
        clock_.Sleep(silence - (now - quiet_since_));
    }
    if (attempt == 1) {
        result.sent_at = clock_.Now().wall;
    }
    if (const int written = port_.Write(step.bytes); written != 0) {
        result.failure = written;
        return WaitEnd::PortFailed;
    }
    const auto sent = clock_.Now().steady;
    // The line is ours until the frame is out: no stop request ends the wait before that.
    quiet_since_ = std::max(quiet_since_, sent + WireTime(step.bytes.size(), baud));
    const Awaited awaited{step, bus::Parse(step.bytes), asks != bus::Asks::Nothing};
    const std::size_t answer_length = !awaited.answered ? 0
                                      : awaited.request
                                          ? bus::AnswerLength(*awaited.request, step.bytes)
                                          : step.bytes.size();
    const auto deadline = sent + WireTime(step.bytes.size() + answer_length, baud) +
                          (awaited.answered ? settings_.margin : kBroadcastQuiet);

    // Two readings of the line: one where 3.5 characters of quiet end a frame, as Modbus RTU
    // has it, so that a frame cut short never holds the answer back; and one by layouts and CRC
    // alone, since an adapter or a busy machine can hand on one frame's bytes in batches
    // further apart than that. The first to find the answer ends the step; otherwise the line
    // is taken as Modbus RTU reads it.
    const int echoes_due = settings_.line_echo ? 1 : 0;
    const auto never = std::chrono::microseconds::max();
    Reading readings[] = {
        {bus::TimedDecoder(bus::EndingGap(baud, kReadInterval)), {}, echoes_due},
        {bus::TimedDecoder(never), {}, echoes_due},
    };
    const auto heard_through = [&](const Reading& reading, WaitEnd end) {
        result.heard.insert(result.heard.end(), reading.heard.begin(), reading.heard.end());
        return end;
    };
    const auto take_all = [&](const std::vector<bus::TimedEvent>& events,
                              std::chrono::microseconds now, Reading& reading) {
        bool answer = false; // every event taken, those after the answer too
        for (const bus::TimedEvent& event : events) {
            answer =
                Take(event.event, awaited, attempt, Milliseconds(now - sent), reading) || answer;
        }
        return answer;
    };
    // The wait is over: what the decoders still hold decides.
    const auto finish = [&](WaitEnd end) {
        const auto now = clock_.Now().steady;
        for (Reading& reading : readings) {
            if (take_all(reading.decoder.Finish(), now, reading)) {
                return heard_through(reading, WaitEnd::Answer);
            }
        }
        return heard_through(readings[0], end);
    };
    std::vector<std::uint8_t> bytes;
    while (true) {
        bytes.clear();
        if (const int got = port_.Read(bytes, kMostRead); got < 0) {
            result.failure = got;
            return heard_through(readings[0], WaitEnd::PortFailed);
        }
        const auto now = clock_.Now().steady;
        if (!bytes.empty()) {
            quiet_since_ = now;
        }
        for (Reading& reading : readings) {
            if (take_all(reading.decoder.Feed(now, bytes), now, reading)) {
                return heard_through(reading, WaitEnd::Answer);
            }
        }
        if (now >= deadline) {
            return finish(WaitEnd::TimeOut);
        }
        // A stop request ends the wait once no frame is coming in.
        if (now - quiet_since_ >= silence && stop_requested_()) {
            return finish(WaitEnd::Stop);
        }
        clock_.Sleep(kReadInterval);
    }
}

void Exchange::Drain(int attempt, Result& result) {
    std::vector<std::uint8_t> bytes;
    if (port_.Read(bytes, kMostRead) <= 0) {
        return; // nothing waited: the line has been quiet since it last brought bytes
    }
    quiet_since_ = clock_.Now().steady;
    bus::Decoder decoder;
    auto events = decoder.Feed(bytes);
    const auto rest = decoder.Flush();
    events.insert(events.end(), rest.begin(), rest.end());
    for (const bus::DecoderEvent& event : events) {
        if (const auto* decoded = std::get_if<bus::Decoded>(&event)) {
            result.heard.push_back({decoded->bytes, bus::Words(decoded->message), attempt,
                                    std::nullopt, Relation::Other});
        } else {
            const auto& dropped = std::get<bus::Dropped>(event);
            result.heard.push_back(
                {dropped.bytes, DroppedWords(dropped), attempt, std::nullopt, Relation::Other});
        }
    }
}

} // namespace line
