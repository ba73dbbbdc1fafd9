#pragma once
// Where a frame ends: the byte layouts of bus/message.h matched against the start of a byte
// run, and what a run holding exactly one frame reads as.
//
// Requests and responses of one function share the function byte, so two layouts can fit at
// one position: functions 1 to 4 (an 8-byte request or a response of 5 + n bytes), 15 and 16
// (a request of 9 + n bytes or an 8-byte response), and the switch's code 05 (Read Settings,
// 9 bytes, or its 24-byte answer). Their lengths differ, and the CRC decides between them
// (bus/decoder.h). The one pair of equal length is an 8-byte frame of function 1 or 2 whose
// third byte is 3: a request, or a response with three bytes of bits. Its CRC holds for both,
// so it has two readings; only the request it follows can tell which it is.

#include "bus/message.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace bus {

enum class Layout {
    Unknown, // fewer than two bytes: any layout may start here
    ReadRequest,
    ReadResponse,
    SingleWrite,
    CoilWrite,
    RegisterWrite,
    WriteResponse,
    Exception,
    Command,
};

enum class Fit {
    Partial, // the layout starts like this, but more bytes are needed to finish (or refute) it
    Whole,   // the first `length` bytes have the layout's shape (the CRC is not checked)
};

struct Shape {
    Layout layout = Layout::Unknown;
    Fit fit = Fit::Partial;
    std::size_t length = 0; // exact when Whole; when Partial, the least it can be
};

// The layouts the start of a run fits, shortest first (for equal lengths, requests first).
class Shapes {
  public:
    static constexpr std::size_t kMax = 2;
    void Add(const Shape& shape);
    const Shape* begin() const { return shapes_.data(); }
    const Shape* end() const { return shapes_.data() + count_; }

  private:
    std::array<Shape, kMax> shapes_{};
    std::size_t count_ = 0;
};

Shapes MatchShapes(std::span<const Byte> bytes);

// The devices' commands: head, code and payload length.
struct CommandLayout {
    Head head;
    Byte code;
    std::size_t payload;
};
inline constexpr std::array<CommandLayout, 11> kCommandLayouts{{
    {Head::Relay, relay_code::kSetModuleId, 1},
    {Head::Relay, relay_code::kPowerOnStatus, 2},
    {Head::Relay, relay_code::kSetBaud, 1},
    {Head::Relay, relay_code::kSetInput, 1},
    {Head::Switch, switch_code::kSetId, 1},
    {Head::Switch, switch_code::kWriteSettings, kKeyMapSize},
    {Head::Switch, switch_code::kSetBaud, 1},
    {Head::Switch, switch_code::kClear, 1},
    {Head::Switch, switch_code::kReadSettings, 1},
    {Head::Switch, switch_code::kReadSettings, kKeyMapSize}, // the answer
    {Head::Switch, switch_code::kSetupMode, 1},
}};

// True when the last two bytes are the CRC of the ones before them.
bool CrcHolds(std::span<const Byte> frame);

// What exactly one frame's bytes read as: a message for each layout of that length whose shape
// fits and whose CRC holds, in the order of MatchShapes. Empty when there is none.
std::vector<Message> Readings(std::span<const Byte> frame);

// The first reading, or nullopt.
std::optional<Message> Parse(std::span<const Byte> frame);

// What the bytes claim to be when their CRC does not hold: the first layout of their length,
// read without the CRC check. nullopt when no layout has that length.
std::optional<Message> ParseIgnoringCrc(std::span<const Byte> frame);

} // namespace bus
