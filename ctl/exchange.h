#pragma once
// One step on the line: the frame sent, then the line read every millisecond and decoded with
// bus/ until the frame that bus::Answers pairs with the request is complete, or until the
// time-out. Frames from other addresses, or from another master, are heard and reported but
// never taken for the answer.
//
// The time-out counts on the steady clock from the moment the serial library has taken the
// frame: the request's and the expected answer's wire time (10 bits a byte) and a margin. The
// line is read two ways at once: with 3.5 characters of quiet (at least one read interval)
// ending a frame, so that a frame cut short never holds the answer back, and by layouts and CRC
// alone, since adapters and a busy machine hand on one frame's bytes in batches further apart
// than that at high rates.

#include "bus/timed_decoder.h"
#include "ctl/step.h"
#include "tool/clock.h"
#include "tool/port.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

// How often the line is read while relay-ctl waits.
inline constexpr std::chrono::milliseconds kReadInterval{1};
// What a device may take to answer beyond the wire time, unless --timeout says otherwise.
inline constexpr std::chrono::milliseconds kDefaultMargin{200};
// After a broadcast, which nothing answers: time for every device to act on it.
inline constexpr std::chrono::milliseconds kBroadcastQuiet{100};

enum class Outcome {
    Answered,    // the expected answer
    Other,       // something else from that address: an exception, another frame
    BadCrc,      // a frame from that address with a bad CRC
    NoAnswer,    // nothing from that address in time
    Sent,        // a broadcast, sent
    Unconfirmed, // a set baud whose answer was lost: the device may listen at either rate now
    Failed,      // the port failed
};

// Whether the step went as it should: answered, or a broadcast sent.
bool AsExpected(Outcome outcome);

// A frame heard during the step that is not its answer.
struct Heard {
    frame::Frame bytes;
    std::string words; // in bus/'s words, or what is wrong with the bytes
};

struct Result {
    Outcome outcome = Outcome::NoAnswer;
    int attempts = 0;
    tool::WallTime sent_at;              // the first attempt
    std::optional<double> round_trip_ms; // to the last byte of the answer, when there is one
    frame::Frame answer;                 // what decided the outcome, when anything did
    std::string words;                   // and what it says
    std::vector<Heard> heard;
    int failure = 0; // the library's code, when the port failed
};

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
    // `stop_requested` is asked before each attempt: a frame is never cut, but a step may end
    // before its retries.
    Exchange(tool::Port& port, tool::Clock& clock, const ExchangeSettings& settings,
             std::function<bool()> stop_requested)
        : port_(port), clock_(clock), settings_(settings),
          stop_requested_(std::move(stop_requested)) {}

    // Sends the step's frame (at the step's rate) and waits for its answer, again after a lost
    // or damaged one as the settings allow.
    Result Run(const Step& step);

  private:
    // One way of splitting the line into frames, and what the step makes of them.
    struct Reading {
        bus::TimedDecoder decoder;
        Result result;
        int echoes_due; // copies of the frame sent that the line still owes
    };

    // One sending of the frame and the wait for its answer.
    Result SendAndWait(const Step& step);
    // What the line brought: true for the answer; otherwise noted or reported.
    bool Take(const bus::DecoderEvent& event, const Step& step, std::chrono::microseconds sent,
              std::chrono::microseconds now, Reading& reading);
    void Drain(Result& result);

    tool::Port& port_;
    tool::Clock& clock_;
    ExchangeSettings settings_;
    std::function<bool()> stop_requested_;
    std::chrono::microseconds quiet_since_{}; // when the line last brought bytes
};

} // namespace ctl
