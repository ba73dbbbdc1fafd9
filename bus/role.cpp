/*
 * Decides who sent a decoded frame and whether one frame answers a given request. Broadcast
 * address 0 is settled first, since nothing answers it. Requests are then reduced to their
 * function, their read size or their written range, and these are compared with a response's
 * fields. Frames that a device answers by echo are matched byte for byte instead. AnswerLength
 * predicts a good answer's length from the same reductions, and WhatItAsks reads raw bytes to find
 * set-baud frames, whose sender must not repeat them.
 */
#include "bus/role.h"

#include "bus/layout.h"

#include <algorithm>
#include <optional>

namespace bus {
namespace {

// A set baud has exactly one payload byte, and its code is the set-baud code of its own head's
// device, so a set baud of another length counts as an ordinary request.
bool IsSetBaud(const Message& message) {
    const auto* command = std::get_if<Command>(&message);
    if (command == nullptr || command->payload.size() != 1) {
        return false;
    }
    return command->head == Head::Relay ? command->code == relay_code::kSetBaud
                                        : command->code == switch_code::kSetBaud;
}

// The switch's Read Settings request and answer share head and code; only a payload the size of
// the whole key map marks the answer.
bool IsReadSettingsAnswer(const Command& c) {
    return c.head == Head::Switch && c.code == switch_code::kReadSettings &&
           c.payload.size() == kKeyMapSize;
}

// The function a standard request carries; nullopt for the devices' own commands.
std::optional<Byte> FunctionOf(const Message& request) {
    if (const auto* read = std::get_if<ReadRequest>(&request)) {
        return read->function;
    }
    if (const auto* single = std::get_if<SingleWrite>(&request)) {
        return single->function;
    }
    // Multiple writes carry no function field, so their fixed function codes stand in.
    if (std::holds_alternative<CoilWrite>(request)) {
        return function::kWriteMultipleCoils;
    }
    if (std::holds_alternative<RegisterWrite>(request)) {
        return function::kWriteMultipleRegisters;
    }
    return std::nullopt;
}

// Data bytes of the response to a read request.
std::size_t ResponseBytes(const ReadRequest& r) {
    const bool bits =
        r.function == function::kReadCoils || r.function == function::kReadDiscreteInputs;
    // Bit reads pack eight per byte, rounded up, and register reads take two bytes each: 10 coils
    // give (10 + 7) / 8 = 2 bytes, and 3 holding registers give 6.
    return bits ? (std::size_t{r.count} + 7) / 8 : 2 * std::size_t{r.count};
}

// First register or coil and count of a multiple write.
struct Written {
    std::uint16_t first;
    std::size_t count;
};
// Only the multiple-write layouts qualify; single writes are answered by echo and are never
// compared field by field.
std::optional<Written> WrittenBy(const Message& request) {
    if (const auto* coils = std::get_if<CoilWrite>(&request)) {
        return Written{coils->first, coils->count};
    }
    if (const auto* registers = std::get_if<RegisterWrite>(&request)) {
        return Written{registers->first, registers->values.size()};
    }
    return std::nullopt;
}

// Address, function and CRC around a response's data or fields.
constexpr std::size_t kReadResponseFrame = 5;
// Address 1, function 1, first register 2, count 2 and CRC 2 bytes.
constexpr std::size_t kWriteResponseLength = 8;
// Address, head, code, the key map, 00 C9 and CRC.
constexpr std::size_t kReadSettingsAnswerLength = 4 + kKeyMapSize + 2 + 2;

} // namespace

// Responses and exceptions are answers. A Command is an answer only as the Read Settings answer. A
// SingleWrite or any other Command may be a request or its echo, and any remaining layout is a
// request.
Role RoleOf(const Message& message) {
    if (std::holds_alternative<ReadResponse>(message) ||
        std::holds_alternative<WriteResponse>(message) ||
        std::holds_alternative<Exception>(message)) {
        return Role::Answer;
    }
    if (const auto* command = std::get_if<Command>(&message)) {
        return IsReadSettingsAnswer(*command) ? Role::Answer : Role::RequestOrEcho;
    }
    return std::holds_alternative<SingleWrite>(message) ? Role::RequestOrEcho : Role::Request;
}

Asks WhatItAsks(std::span<const Byte> frame) {
    // An empty frame also asks nothing, because it has no address byte to read.
    if (frame.empty() || frame[0] == 0) {
        return Asks::Nothing;
    }
    // One frame may read as several messages; any set-baud reading makes it a rate change, and a
    // frame with no reading asks for an answer.
    const std::vector<Message> readings = Readings(frame);
    return std::ranges::any_of(readings, IsSetBaud) ? Asks::RateChange : Asks::Answer;
}

std::size_t AnswerLength(const Message& request, std::span<const Byte> request_bytes) {
    // The broadcast check comes before any layout, so a broadcast read or write still gets 0.
    if (AddressOf(request) == 0) {
        return 0;
    }
    if (const auto* read = std::get_if<ReadRequest>(&request)) {
        // A read of 3 holding registers expects 5 + 6 = 11 bytes.
        return kReadResponseFrame + ResponseBytes(*read);
    }
    if (WrittenBy(request)) {
        return kWriteResponseLength;
    }
    // Only the one-byte Read Settings request is answered with the longer key-map frame; other
    // switch commands fall through to an echo.
    if (const auto* command = std::get_if<Command>(&request);
        command != nullptr && command->head == Head::Switch &&
        command->code == switch_code::kReadSettings && command->payload.size() == 1) {
        return kReadSettingsAnswerLength;
    }
    // Single writes and the devices' other commands are answered by an echo of the same length.
    return request_bytes.size();
}

bool Answers(const Message& answer, std::span<const Byte> answer_bytes, const Message& request,
             std::span<const Byte> request_bytes) {
    // The address test comes first, so an exception or echo from another device never pairs.
    if (AddressOf(answer) != AddressOf(request)) {
        return false;
    }
    // An echo decodes as the same layout as its request, so it must be matched here before the
    // layout checks below reject it.
    if (RoleOf(request) == Role::RequestOrEcho && std::ranges::equal(answer_bytes, request_bytes)) {
        return true;
    }
    if (const auto* exception = std::get_if<Exception>(&answer)) {
        // FunctionOf is nullopt for the devices' own commands, and nullopt never equals a byte, so
        // an exception never answers a Command.
        return FunctionOf(request) == exception->function;
    }
    if (const auto* response = std::get_if<ReadResponse>(&answer)) {
        const auto* read = std::get_if<ReadRequest>(&request);
        // The data size must fit the request exactly: a read of 10 coils pairs only with 2 data
        // bytes.
        return read != nullptr && read->function == response->function &&
               ResponseBytes(*read) == response->data.size();
    }
    if (const auto* response = std::get_if<WriteResponse>(&answer)) {
        const auto written = WrittenBy(request);
        // Function, first address and count must all match the multiple write that was sent.
        return written && FunctionOf(request) == response->function &&
               written->first == response->first && written->count == response->count;
    }
    if (const auto* command = std::get_if<Command>(&answer);
        command != nullptr && IsReadSettingsAnswer(*command)) {
        const auto* asked = std::get_if<Command>(&request);
        return asked != nullptr && asked->head == Head::Switch &&
               asked->code == switch_code::kReadSettings && asked->payload.size() == 1;
    }
    return false;
}

} // namespace bus
