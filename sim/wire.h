#pragma once
// The simulated line in time, between the client's port and the devices: when the bytes the
// client sends reach the devices, and when the devices' answers reach the client. It keeps no
// clock of its own; the caller says what time it is, so tests can run it on made-up times.
//
// - A frame's rate is the rate the client's port ran at when its first byte was read; with the
//   devices' rates modelled, only those listening at that rate hear it (sim/bus.h).
// - Unpaced, bytes cross at once: a frame is heard as soon as its last byte is read.
// - Paced, each byte takes 10 bits (start, 8 data, stop) at the line's rate to cross, both ways:
//   a frame is heard once its last byte has crossed, and an answer reaches the client a byte at
//   a time at its frame's rate (the answering device's, when rates are modelled).
// - An answer starts the answer delay after its frame was heard, and never before the previous
//   answer has finished. A device's new rate from set baud applies once its answer has gone
//   out, at once when it sends none.
// - A frame in progress is given up after a quiet gap with no byte crossing.
// - Another master's frame waits until no frame is in progress, no answer is due and the line
//   has been quiet for 3.5 characters at its rate, as a Modbus master does. The devices take it
//   as any other, and the client hears it and its answers. Paced, it crosses a byte at a time,
//   and the client's bytes read meanwhile cross after it.

#include "bus/decoder.h"
#include "sim/bus.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

struct WireSettings {
    bool paced = false;
    std::chrono::milliseconds answer_delay{0};
};

// Something that happened on the wire, in the order it happened.
struct WireEvent {
    enum class Kind {
        Line,     // `text`: a monitor line
        Heard,    // `bytes` crossed from the client to the devices
        Answered, // `bytes` crossed from a device to the client
        Foreign,  // `bytes` another master put on the line: the devices and the client hear them
    };
    Kind kind = Kind::Line;
    std::string text;
    Frame bytes;
    unsigned rate = 0; // the bytes' rate on the wire; 0: unknown
};

class Wire {
  public:
    // A frame still waiting for bytes is given up after this long without one.
    static constexpr std::chrono::milliseconds kQuietGap{50};

    Wire(Bus& bus, WireSettings settings) : bus_(bus), settings_(settings) {}

    // Bytes the client sent, read at `now` while its port ran at `rate` bits per second.
    void Receive(Time now, std::span<const Byte> bytes, unsigned rate);

    // A frame (CRC included) another master sends at `due`, or once the line is free after it,
    // at `rate`.
    void SendForeign(Time due, Frame bytes, unsigned rate);

    // Everything due by `now`, in the order it happens.
    std::vector<WireEvent> Advance(Time now);

    // When Advance next has something to do; nullopt: nothing until more bytes are received.
    std::optional<Time> NextDue() const;

  private:
    struct Incoming {
        Byte byte;
        unsigned rate; // the client's, when the byte was read
        Time crossed;
        bool foreign = false;
    };
    // Where a byte fed to the decoder came from.
    struct Origin {
        unsigned rate;
        bool foreign;
    };
    struct Foreign {
        Time due;
        Frame bytes;
        unsigned rate;
    };
    struct Outgoing {
        Frame bytes;
        std::size_t sent = 0;
        unsigned rate = 0;
        Time start;
        std::vector<RateChange> rate_changes;
    };

    std::chrono::nanoseconds ByteTime(unsigned rate) const;
    // When the next byte of `out` has crossed (unpaced: when it starts).
    Time NextByteDue(const Outgoing& out) const;
    std::optional<Time> FlushDue() const;
    // When the first foreign frame may go out; nullopt while the line is busy or none waits.
    std::optional<Time> ForeignDue() const;

    // The incoming bytes that crossed at the first one's time go to the devices.
    void Cross(std::vector<WireEvent>& events);
    // The quiet gap decides the frame in progress.
    void Flush(std::vector<WireEvent>& events);
    // The devices handle what the decoder made of bytes that crossed by `heard`; answers are
    // queued.
    void Deliver(const std::vector<bus::DecoderEvent>& decoded, Time heard,
                 std::vector<WireEvent>& events);
    // The next byte of the first answer (unpaced: all of it) goes out.
    void SendNext(std::vector<WireEvent>& events);
    // The first foreign frame's bytes start to cross.
    void StartForeign();

    Bus& bus_;
    WireSettings settings_;
    bus::Decoder decoder_;
    std::deque<Incoming> incoming_; // read, not yet crossed
    std::deque<Origin> unreported_; // each byte fed and not yet in an event
    std::optional<Time> last_crossed_;
    std::optional<Time> in_free_; // when the last incoming byte has crossed
    std::deque<Outgoing> outgoing_;
    std::optional<Time> out_free_; // when the last answer queued has gone out
    std::deque<Foreign> foreign_;
};

} // namespace sim
