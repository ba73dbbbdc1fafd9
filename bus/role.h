#pragma once
// Who sends a frame, and which answer belongs to which request.
//
// Requests go to a device's address (or to address 0, every device, which never answers); the
// device answers from the same address. A response layout is an answer. Writes of a single coil
// or register and the devices' own commands are answered by an echo, the same bytes again, so
// such a frame is a request unless its address waits on a request with exactly these bytes.

#include "bus/message.h"

#include <cstddef>
#include <span>

namespace bus {

enum class Role { Request, Answer, RequestOrEcho };

// What a frame, once sent, asks of the line.
enum class Asks {
    Answer,     // its device answers; a lost answer may be asked for again
    RateChange, // a set baud: the device answers at its old rate, then listens at the new one,
                // so the frame is never sent again (it may already have been taken)
    Nothing,    // a broadcast to address 0: every device of its kind takes it, and none answers
};

// From the frame's own bytes: address 0 asks nothing, a device's set baud a rate change, any
// other frame (one that reads as no message too) an answer from its address.
Asks WhatItAsks(std::span<const Byte> frame);

Role RoleOf(const Message& message);

// Whether `answer` (one reading of the frame `answer_bytes`) answers `request`, sent as
// `request_bytes`: from the same address, an echo of it, a response of its function and size,
// an exception to its function, or the switch's answer to Read Settings.
bool Answers(const Message& answer, std::span<const Byte> answer_bytes, const Message& request,
             std::span<const Byte> request_bytes);

// The length of the answer that Answers pairs with `request` when all goes well (not an
// exception): a response of its function and size, the switch's 24-byte answer to Read
// Settings, or its echo. 0 for a broadcast, which nothing answers.
std::size_t AnswerLength(const Message& request, std::span<const Byte> request_bytes);

} // namespace bus
