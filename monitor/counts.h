#pragma once
// Who talks on the bus and who answers: each frame taken as a request, a broadcast or an
// answer, and counted for its address.
//
// A request to an address waits for its answer (bus/role.h says which answer belongs to it).
// It is unanswered when no answer comes within kAnswerTimeout, or when another request to the
// same address comes first. A broadcast (address 0) expects no answer. A frame that repeats the
// request its address waits on is the echo that answers it, so a request sent twice with nothing
// between reads as a request and its echo. An answer while nothing waits is counted as an answer
// all the same, and said to be one.

#include "bus/decoder.h"
#include "bus/timed_decoder.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

namespace monitor {

// A device that has not answered within a second will not: Modbus masters wait about as long.
inline constexpr std::chrono::milliseconds kAnswerTimeout{1000};

enum class FrameKind { Request, Broadcast, Answer };

struct AddressCounts {
    std::uint64_t requests = 0; // broadcasts, for address 0
    std::uint64_t answers = 0;
    std::uint64_t unanswered = 0;
    std::uint64_t waiting = 0; // requests still waiting for an answer when the input ended
    std::uint64_t crc_errors = 0;
    bool operator==(const AddressCounts&) const = default;
};

struct Counts {
    std::map<bus::Byte, AddressCounts> addresses;
    std::uint64_t incomplete = 0;     // frames cut short
    std::uint64_t unframed_bytes = 0; // bytes that form no frame
    // In some second most of what was heard was damaged, as a line read at another rate than
    // it runs at reads.
    bool other_rate_likely = false;
    bool operator==(const Counts&) const = default;
};

// A damaged frame's address is one a device can have; anything else read as one is noise.
bus::Dropped AsHeard(bus::Dropped dropped);

struct Classified {
    FrameKind kind;
    bus::Message reading;    // the reading (bus/layout.h) that makes it so
    bool unexpected = false; // an answer while no request of its address waited
};

class BusCounts {
  public:
    explicit BusCounts(std::chrono::microseconds answer_timeout = kAnswerTimeout)
        : answer_timeout_(answer_timeout) {}

    // Requests still waiting at `now` past the time-out become unanswered. Call before each
    // event, with its time, and whenever time passes.
    void Expire(bus::ReadTime now);

    Classified Frame(const bus::Decoded& frame, bus::ReadTime time);
    // What AsHeard made of a piece the decoder dropped.
    void Dropped(const bus::Dropped& dropped, bus::ReadTime time);

    // The input ended: requests still waiting are counted as waiting.
    void EndOfInput();

    const Counts& Tally() const { return counts_; }

  private:
    struct Waiting {
        bus::Frame bytes;
        bus::Message request;
        bus::ReadTime time;
    };

    // Notes a good or a damaged frame in its second.
    void Judge(bus::ReadTime time, bool damaged);

    std::chrono::microseconds answer_timeout_;
    std::map<bus::Byte, Waiting> waiting_;
    Counts counts_;
    std::chrono::seconds second_{-1}; // the second Judge counts in
    std::uint64_t good_in_second_ = 0;
    std::uint64_t damaged_in_second_ = 0;
};

} // namespace monitor
