#pragma once
// Where the monitor writes: its lines to standard output, messages to standard error, and the
// live counts on standard error only when that is a terminal, as one line redrawn in place and
// taken away before anything else is written there.

#include <memory>
#include <string>
#include <string_view>

namespace monitor {

class Output {
  public:
    virtual ~Output() = default;
    virtual void Line(std::string_view text) = 0;
    virtual void Error(std::string_view text) = 0;
    // The live counts; empty takes them away.
    virtual void Status(std::string_view text) = 0;
};

// One standard stream of the process: UTF-8 text written as it comes.
class Stream {
  public:
    virtual ~Stream() = default;
    virtual void Write(std::string_view text) = 0;
    virtual bool IsTerminal() const = 0;
};

class StreamOutput final : public Output {
  public:
    StreamOutput(Stream& out, Stream& err, std::string_view line_end)
        : out_(out), err_(err), line_end_(line_end) {}

    void Line(std::string_view text) override;
    void Error(std::string_view text) override;
    void Status(std::string_view text) override;

  private:
    void HideStatus();

    Stream& out_;
    Stream& err_;
    std::string line_end_;
    std::string status_; // what the status line shows now
};

// The process's standard output and error (UTF-16 to a Windows console window).
Stream& StandardOutput();
Stream& StandardError();
inline constexpr std::string_view kLineEnd =
#ifdef _WIN32
    "\r\n";
#else
    "\n";
#endif

} // namespace monitor
