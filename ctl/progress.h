#pragma once
// The live line of a long run (scan, capture, apply, walk) on standard error: done and total,
// found or answered, the time elapsed and an estimate of what remains, fitted to the terminal's
// width. tool::Output shows it only on a terminal; it is erased at the end, and never shown with
// --json.

#include "tool/clock.h"
#include "tool/output.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace ctl {

class Progress {
  public:
    // `items` names what is counted ("probes", "steps"), `counted` what is told of them
    // ("found", "answered").
    Progress(tool::Output& output, tool::Clock& clock, std::string items, std::string counted,
             std::size_t total, bool shown);
    ~Progress() { Erase(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // One more done; `counts` when it is found or answered.
    void Done(bool counts);
    void Erase();

  private:
    tool::Output& output_;
    tool::Clock& clock_;
    std::string items_;
    std::string counted_;
    std::size_t total_;
    bool shown_;
    std::chrono::microseconds started_;
    std::size_t done_ = 0;
    std::size_t counts_ = 0;
};

// "0:08", "1:52", "1:02:03"
std::string DurationText(std::chrono::microseconds time);

} // namespace ctl
