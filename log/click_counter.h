#pragma once
// Which click of a run a press of the button is: the toolkits tell a double click themselves,
// and a press soon after a double click, near where it was, is the third click, which selects a
// line. Times are the toolkit's milliseconds on a 32-bit clock that wraps (Windows' message
// time wraps after 49.7 days), so only differences of them are read, unsigned.

#include <cstdint>
#include <optional>

namespace console_log {

// How soon, and how near, a click must follow the one before to belong to the same run, as the
// system is set.
struct ClickSlop {
    std::uint32_t interval_ms = 500;
    double half_width = 2; // either side of the click before
    double half_height = 2;
};

class ClickCounter {
  public:
    // The toolkit reported a double click; returns 2.
    int DoubleClick(std::uint32_t time, double x, double y);
    // A plain press: 3 right after a double click, otherwise 1.
    int Press(std::uint32_t time, double x, double y, const ClickSlop& slop);

  private:
    struct Click {
        std::uint32_t time;
        double x;
        double y;
    };
    std::optional<Click> double_click_; // the last, until the next press
};

} // namespace console_log
