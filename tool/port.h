#pragma once
// A serial port opened through the serial library as the console opens one (8 data bits, no
// parity, one stop bit; reads ask for what is waiting), for the command-line tools. Every
// failure comes back as a sentence that names the port and the library's code in words.

#include "serial/pcomm.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tool {

class Port {
  public:
    explicit Port(serial::Pcomm& pcomm) : pcomm_(pcomm) {}
    ~Port() { Close(); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Empty on success, else why: "cannot open COM3 (code -3, busy: ...)". A port that opens
    // but cannot run at `baud` is closed again.
    std::string Open(int com, unsigned baud);
    // Empty on success, else "COM3 cannot run at 230400 baud (sio_ioctl gave code -7, ...)".
    // The rate the port runs at already is not set again.
    std::string SetRate(unsigned baud);

    // What is waiting, appended to `into` (at most `most` bytes); 0 or a negative library
    // code when the port failed.
    int Read(std::vector<std::uint8_t>& into, int most);
    // Hands all of `bytes` to the library: 0, or the negative code of its failure.
    int Write(std::span<const std::uint8_t> bytes);
    void Close();

    bool IsOpen() const { return open_; }
    // "COM3"
    std::string Name() const { return "COM" + std::to_string(com_); }
    // "COM3 failed (code -6, the device or the system failed)"
    std::string Failure(int code) const;

  private:
    serial::Pcomm& pcomm_;
    int com_ = 0;
    bool open_ = false;
    unsigned rate_ = 0; // 0: not set since the port was opened
};

} // namespace tool
