#pragma once
// What one step brought: every frame heard in every attempt, each with its attempt and what it
// is to the step, and the outcome decided from them once the line has been read.

#include "frame/frame.h"
#include "tool/wall_time.h"

#include "bus/role.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace line {

enum class Outcome {
    Answered,    // the expected answer
    Other,       // something else from that address: an exception, another frame
    BadCrc,      // a frame from that address with a bad CRC
    NoAnswer,    // nothing from that address in time
    Sent,        // a broadcast, sent
    Unconfirmed, // a set baud whose answer was lost: the device may listen at either rate now
    Stopped,     // a stop request ended the wait before the answer came
    Failed,      // the port failed
};

// An outcome in the reports' words: "no answer", and in JSON "no_answer".
struct OutcomeNames {
    const char* text;
    const char* json;
};
OutcomeNames NamesOf(Outcome outcome);

// Whether the step went as it should: answered, or a broadcast sent.
bool AsExpected(Outcome outcome);

// What a frame heard during a step is to it.
enum class Relation {
    Answer,  // the answer bus/ pairs with the request
    Refusal, // the device's exception to the request: its answer, though not the one hoped for
    Device,  // another good frame from the device's address: a stale answer, another master's
    Damaged, // a frame from the device's address whose CRC does not hold
    Other,   // from elsewhere: another address, noise, what waited on the line before sending
};

struct Heard {
    frame::Frame bytes;
    std::string words;              // in bus/'s words, or what is wrong with the bytes
    int attempt = 1;                // the sending it came after (or, for leftovers, before), from 1
    std::optional<double> after_ms; // from that sending to its last byte; none for leftovers
    Relation relation = Relation::Other;
};

struct Result {
    Outcome outcome = Outcome::NoAnswer;
    int attempts = 0;
    tool::WallTime sent_at; // the first attempt
    std::vector<Heard> heard;
    std::optional<std::size_t> decided_by; // the frame of `heard` that decided the outcome
    std::string error;                     // when the port failed or could not be set: why
    int failure = 0;                       // the library's code, when the port failed

    const Heard* Deciding() const { return decided_by ? &heard[*decided_by] : nullptr; }
    // To the last byte of the deciding frame, when it was a whole frame with a good CRC.
    std::optional<double> RoundTripMs() const;
};

// The outcome of attempt `attempt`, from the frames heard in it, and which frame decided it:
// the answer, else another frame of the device, else a damaged one, else nothing came.
struct Decision {
    Outcome outcome = Outcome::NoAnswer;
    std::optional<std::size_t> by;
};
Decision Decide(std::span<const Heard> heard, int attempt, bus::Asks asks);

} // namespace line
