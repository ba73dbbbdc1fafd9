#pragma once
// A second serial line that carries a copy of everything on the simulated bus, both directions,
// as a second adapter on the same RS-485 pair hears it: a pseudo-terminal whose slave a listener
// (relay-bus-monitor) opens as a COM port through its own com<N> link.
//
// The bus never waits for the tap. While nobody has the tap open, copies are dropped; when its
// reader falls behind and the pseudo-terminal fills up, the bytes that do not fit are dropped
// for the tap alone, as an overrun on a real adapter would lose them.

#include <cstddef>
#include <span>
#include <string>

namespace sim {

class TapLine {
  public:
    // Throws std::runtime_error when the system refuses a pseudo-terminal.
    TapLine();
    ~TapLine();
    TapLine(const TapLine&) = delete;
    TapLine& operator=(const TapLine&) = delete;

    const std::string& SlavePath() const { return slave_path_; }

    // Copies bytes that crossed the bus at `rate` (0: unknown) to the tap without waiting, as a
    // reader at the rate it set on the tap hears them (sim/uart_model.h); returns how many
    // were dropped while a reader had the tap open (bytes nobody listens to are not counted).
    std::size_t Copy(std::span<const unsigned char> bytes, unsigned rate);

  private:
    bool Listened();

    int master_ = -1;
    std::string slave_path_;
    bool listened_ = false;
};

} // namespace sim
