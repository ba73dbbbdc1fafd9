#pragma once
// The record of what a listener heard: a text file with one line per read.
//
//   # relay-bus-monitor record, baud 9600
//   2026-12-11T14:27:03.512+01:00 01 10 00 1F 00 03 06 FF FF 00 05 00 C9 07 69
//   2026-12-11T14:27:03.531+01:00 01 10 00 1F 00 03 B1 CE
//
// The first line names the format and the rate of the line. Every other line is one read that
// brought bytes: its local time (ISO 8601, milliseconds, offset from UTC), one space, and the
// bytes as two hex digits each, separated by single spaces. Lines end in LF; a CR before it, an
// empty line and a line starting with '#' are ignored when the record is read back.

#include "tool/output.h"
#include "tool/wall_time.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace monitor {

inline constexpr std::string_view kRecordMagic = "# relay-bus-monitor record";

std::string RecordHeader(unsigned baud);

// The baud of a header line, or nullopt when the line is no header.
std::optional<unsigned> ParseRecordHeader(std::string_view line);

std::string RecordLine(const tool::WallTime& time, std::span<const std::uint8_t> bytes);

struct RecordedRead {
    tool::WallTime time;
    std::vector<std::uint8_t> bytes;
    bool operator==(const RecordedRead&) const = default;
};

struct NoRead {}; // an empty line or a comment

// One line after the header: a read, nothing, or what is wrong with it.
std::variant<RecordedRead, NoRead, std::string> ParseRecordLine(std::string_view line);

// The record's first line, with the line's rate.
struct RecordStart {
    unsigned baud;
};

// What is wrong with a line, and which (the header is line 1).
struct RecordError {
    std::size_t line;
    std::string what;
};

using RecordItem = std::variant<RecordStart, RecordedRead, RecordError>;

// Reads a record from text that comes in pieces of any size: its header first, then each read,
// or the first error, after which it reads nothing more.
class RecordReader {
  public:
    // A line longer than this is no record line: a read of 64 KiB takes some 200 KB of text.
    static constexpr std::size_t kMaxLine = std::size_t{1} << 20;

    void Add(std::string_view text) { pending_ += text; }
    // No more text: a last line without its line end counts too.
    void End() { ended_ = true; }
    // The next item of the whole lines so far; nullopt when more text is needed (or after an
    // error).
    std::optional<RecordItem> Next();

  private:
    std::string pending_;
    std::size_t at_ = 0; // where the next line starts in pending_
    std::size_t line_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// The --record file. A write that fails is said at once, and the record ends there.
class RecordWriter {
  public:
    explicit RecordWriter(tool::Output& output) : output_(output) {}

    // Creates the file, or empties it; false when it cannot be written.
    bool Open(const std::string& utf8_path);
    void Header(unsigned baud) { WriteLine(RecordHeader(baud)); }
    void Read(const tool::WallTime& time, std::span<const std::uint8_t> bytes);
    bool Failed() const { return failed_; }

  private:
    void WriteLine(const std::string& line);

    tool::Output& output_;
    std::string path_;
    std::ofstream file_;
    bool failed_ = false;
};

} // namespace monitor
