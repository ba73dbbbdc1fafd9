#pragma once
// Where a command-line tool writes: its lines to standard output, messages to standard error,
// and a status line on standard error only when that is a terminal, redrawn in place within the
// terminal's width and taken away before anything else is written there.
//
// A line that cannot be written (a full disk, a file system gone) is remembered: the tool stops
// at its next step, says so on standard error and exits with a failure.

#include <cstddef>
#include <string>
#include <string_view>

namespace tool {

class Output {
  public:
    virtual ~Output() = default;
    virtual void Line(std::string_view text) = 0;
    virtual void Error(std::string_view text) = 0;
    // The status line; empty takes it away. Longer than StatusWidth, it is cut.
    virtual void Status(std::string_view text) = 0;
    // The most characters a status line can show without wrapping; 0 when none is shown.
    virtual std::size_t StatusWidth() const = 0;
    // True once a line failed to reach standard output.
    virtual bool Failed() const = 0;
};

// One standard stream of the process: UTF-8 text written as it comes.
class Stream {
  public:
    virtual ~Stream() = default;
    // False when the text could not be written whole.
    virtual bool Write(std::string_view text) = 0;
    virtual bool IsTerminal() const = 0;
    // The terminal's width in characters now; 0 when it is no terminal or cannot tell.
    virtual std::size_t Columns() const = 0;
};

class StreamOutput final : public Output {
  public:
    StreamOutput(Stream& out, Stream& err, std::string_view line_end)
        : out_(out), err_(err), line_end_(line_end) {}

    void Line(std::string_view text) override;
    void Error(std::string_view text) override;
    void Status(std::string_view text) override;
    std::size_t StatusWidth() const override;
    bool Failed() const override { return failed_; }

  private:
    void HideStatus();

    Stream& out_;
    Stream& err_;
    std::string line_end_;
    std::string status_; // what the status line shows now
    bool failed_ = false;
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

} // namespace tool
