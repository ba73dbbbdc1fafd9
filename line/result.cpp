/*
 * Decides what one attempt of a step came to from the frames heard, and names each outcome for
 * reports. Decide walks a fixed precedence of relations and takes, for each, the earliest timed
 * frame of the attempt; RoundTripMs then reads that deciding frame's time.
 */
#include "line/result.h"

#include <algorithm>

namespace line {

bool AsExpected(Outcome outcome) {
    return outcome == Outcome::Answered || outcome == Outcome::Sent;
}

std::optional<double> Result::RoundTripMs() const {
    const Heard* deciding = Deciding();
    if (deciding == nullptr || deciding->relation == Relation::Damaged) {
        return std::nullopt; // a damaged frame is known only once the quiet after it has passed
    }
    return deciding->after_ms;
}

Decision Decide(std::span<const Heard> heard, int attempt, bus::Asks asks) {
    // Nothing is expected back, so the step counts as sent whatever was heard.
    if (asks == bus::Asks::Nothing) {
        return {Outcome::Sent, std::nullopt};
    }
    const auto first = [&](Relation relation) -> std::optional<std::size_t> {
        const auto it = std::ranges::find_if(heard, [&](const Heard& h) {
            // Only frames of this attempt that carry a time count; leftovers have none and so
            // never decide.
            return h.attempt == attempt && h.after_ms && h.relation == relation;
        });
        if (it == heard.end()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(it - heard.begin());
    };
    // Earlier entries win; within one relation the earliest frame does. Heard [Damaged, Device,
    // Answer] for attempt 1 gives Answered, decided by index 2.
    static constexpr struct {
        Relation relation;
        Outcome outcome;
    } kByPrecedence[] = {
        {Relation::Answer, Outcome::Answered},
        {Relation::Refusal, Outcome::Other},
        {Relation::Device, Outcome::Other},
        {Relation::Damaged, Outcome::BadCrc},
    };
    for (const auto& [relation, outcome] : kByPrecedence) {
        if (const auto by = first(relation)) {
            return {outcome, by};
        }
    }
    return {Outcome::NoAnswer, std::nullopt};
}

OutcomeNames NamesOf(line::Outcome outcome) {
    switch (outcome) {
    case Outcome::Answered:
        return {"answered", "answered"};
    case Outcome::Other:
        return {"answered with something else", "other"};
    case Outcome::BadCrc:
        return {"answered with a bad CRC", "bad_crc"};
    case Outcome::NoAnswer:
        return {"no answer", "no_answer"};
    case Outcome::Sent:
        return {"sent", "sent"};
    case Outcome::Unconfirmed:
        return {"unconfirmed", "unconfirmed"};
    case Outcome::Stopped:
        return {"stopped", "stopped"};
    case Outcome::Failed:
        // Failed, and any value outside the enum, falls through to the shared return below.
        break;
    }
    return {"failed", "failed"};
}

} // namespace line
