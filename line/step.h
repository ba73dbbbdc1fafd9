#pragma once
// One frame sent on the line, whom it is for and where that device listens. What the frame asks
// of the line (an answer, a rate change, nothing) follows from its bytes: bus::WhatItAsks.

#include "frame/frame.h"

#include <chrono>
#include <string>

namespace line {

// The kind of device a frame is for; with the frame's address (0: every one of the kind), it
// tells one device from another whatever the report calls it.
enum class Kind { Module, Switch, Any };

struct Step {
    std::string device;  // as reports name it: "kitchen (module 1)", "every module"
    std::string command; // what sends this frame: "power-on"
    frame::Frame bytes;
    unsigned baud = 0;                 // the rate the device listens at; 0: the line's
    std::chrono::milliseconds dwell{}; // how long the device is left so before the next step
    Kind kind = Kind::Any;             // Any: whatever answers at the address (a frame as given)
};

} // namespace line
