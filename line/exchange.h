#pragma once
// One step on the line: the frame sent after 3.5 characters of silence, at its device's rate,
// then the line read every millisecond and decoded with bus/ until the frame that bus::Answers
// pairs with the request is complete, or until the time-out, or until a stop request finds the
// line quiet. Every frame heard is kept with its attempt; frames from other addresses, or from
// another master, are never taken for the answer. A lost or damaged answer is asked for again,
// a rate change and a broadcast never (bus::WhatItAsks).
//
// The time-out counts on the steady clock from the moment the serial library has taken the
// frame: the request's and the expected answer's wire time (10 bits a byte) and a margin. The
// line is read two ways at once: with 3.5 characters of quiet (at least one read interval)
// ending a frame, so that a frame cut short never holds the answer back, and by layouts and CRC
// alone, since adapters and a busy machine hand on one frame's bytes in batches further apart
// than that at high rates.

#include "bus/timed_decoder.h"
#include "line/result.h"
#include "line/step.h"
#include "tool/clock.h"
#include "tool/port.h"

#include <chrono>
#include <functional>
#include <vector>

namespace line {

// How often the line is read while a step waits.
inline constexpr std::chrono::milliseconds kReadInterval{1};
// What a device may take to answer beyond the wire time, unless configured otherwise.
inline constexpr std::chrono::milliseconds kDefaultMargin{200};
// After a broadcast, which nothing answers: time for every device to act on it.
inline constexpr std::chrono::milliseconds kBroadcastQuiet{100};

struct ExchangeSettings {
    unsigned baud = 9600; // the line's rate, as the port was opened
    std::chrono::milliseconds margin = kDefaultMargin;
    int retries = 2;        // further attempts after a lost or damaged answer
    bool line_echo = false; // the line returns every frame sent: one copy of each is not heard
};

// The wire time of `bytes` bytes at `baud`, 10 bits a byte.
std::chrono::microseconds WireTime(std::size_t bytes, unsigned baud);

class Exchange {
  public:
    // `stop_requested` is asked while a step waits and before each further attempt: a frame is
    // never cut, but the wait ends as soon as the line is quiet, and no attempt follows.
    Exchange(tool::Port& port, tool::Clock& clock, const ExchangeSettings& settings,
             std::function<bool()> stop_requested)
        : port_(port), clock_(clock), settings_(settings),
          stop_requested_(std::move(stop_requested)) {}

    // Sends the step's frame (at the step's rate) and waits for its answer, again after a lost
    // or damaged one as the settings allow.
    Result Run(const Step& step);

  private:
    // How one sending ended.
    enum class WaitEnd { Answer, TimeOut, Stop, PortFailed };

    // One sending of the frame and the wait for its answer; what was heard goes to `result`.
    WaitEnd SendAndWait(const Step& step, bus::Asks asks, int attempt, Result& result);
    // What waits on the line before a frame is sent: heard, as leftovers of `attempt`.
    void Drain(int attempt, Result& result);

    tool::Port& port_;
    tool::Clock& clock_;
    ExchangeSettings settings_;
    std::function<bool()> stop_requested_;
    std::chrono::microseconds quiet_since_{}; // when the line last brought bytes
};

} // namespace line
