#pragma once
// What happens on the line at given times, behind the console's back: frames another master
// sends (--foreign) and channels switched at a module (--flip). The times count from a zero the
// caller sets once, when the console first opens the line.

#include "sim/bus.h"
#include "sim/wire.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sim {

// The latest time a timed frame or flip may be given: a day.
constexpr long long kMaxAtMs = 86'400'000;

// A frame another master sends at `at`: its bytes, the CRC appended.
struct ForeignFrame {
    std::chrono::milliseconds at{0};
    Frame bytes;
};

// The module at `address` switches `channel` (1-16) to its other state at `at`.
struct ChannelFlip {
    Byte address = 1;
    int channel = 1;
    std::chrono::milliseconds at{0};
    bool operator==(const ChannelFlip&) const = default;
};

struct TimedAction {
    Time due;
    std::variant<ForeignFrame, ChannelFlip> what;
};

class Schedule {
  public:
    Schedule(std::vector<ForeignFrame> frames, const std::vector<ChannelFlip>& flips);

    bool Empty() const { return actions_.empty(); }
    bool Started() const { return zero_.has_value(); }
    // The times count from `zero`; nothing is due before this is called.
    void Start(Time zero);

    std::optional<Time> NextDue() const;
    // The actions due by `now`, earliest first; at equal times the frames in the file's order,
    // then the flips in the command line's.
    std::vector<TimedAction> TakeDue(Time now);

  private:
    struct Pending {
        std::chrono::milliseconds at;
        std::variant<ForeignFrame, ChannelFlip> what;
    };
    std::vector<Pending> actions_; // in order of time
    std::size_t next_ = 0;
    std::optional<Time> zero_;
};

} // namespace sim
