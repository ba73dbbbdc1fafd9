#pragma once
// One frame relay-ctl sends, whom it is for and what the device is expected to do with it.

#include "frame/frame.h"

#include <chrono>
#include <string>

namespace ctl {

enum class Expect {
    Answer,     // the device answers; a lost answer is asked for again
    RateChange, // a set baud: the device answers at its old rate, then listens at the new one, so
                // the frame is never sent again (it may already have been taken)
    Broadcast,  // every device of its kind takes it, and none answers
};

struct Step {
    std::string device;  // as the report names it: "kitchen (module 1)", "every module"
    std::string command; // the subcommand that sends this frame: "power-on"
    frame::Frame bytes;
    Expect expect = Expect::Answer;
    unsigned baud = 0;                 // the rate the device listens at; 0: the line's
    std::chrono::milliseconds dwell{}; // how long the device is left so before the next step
};

} // namespace ctl
