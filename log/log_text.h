#pragma once
// The log box's text, kept compactly, with a line index and a memory budget.
//
// The text is what a plain edit box would hold: UTF-16 units, lines ended by CR LF or a lone LF
// (a CR not followed by LF is an ordinary character), positions counted in units with CR LF as
// two. What is stored is smaller: a line whose text is exactly the hex form of some bytes
// ("0A FF ", as the receive poll writes) is kept as those bytes, a line of Latin-1 characters
// one byte a character, any other line as UTF-16. Text read back is always the same text.
//
// Lines live in blocks of about 64 KiB, each one allocation holding the lines' payload from its
// start and an 8-byte entry per line from its end, so an 8-byte received line costs 16 bytes.
// When the blocks pass the budget, the oldest blocks go whole: the oldest whole lines make room,
// and the last block, which holds the newest lines, always stays.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace console_log {

enum class LineEnd : std::uint8_t { None, CrLf, Lf };

// A place between two units of the text: a line, and a unit of that line's text (its end, CR LF,
// excluded: a position never falls inside a line end).
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    auto operator<=>(const Position&) const = default; // NOLINT(modernize-use-nullptr)
};

// What one change did to the lines, in line numbers from before it: `removed` lines from
// `first` on became `inserted` lines; then the oldest `cut` lines were dropped for the budget.
// Within them, the text from `from` to `to` became text that ends at `end` (a position in the
// lines after the change, before the cut).
struct LineChange {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    std::size_t cut = 0;
    Position from;
    Position to;
    Position end;
};

class LogText {
  public:
    // Room for a long session's text, bounded so that memory stays flat (README, "The log").
    static constexpr std::size_t kDefaultBudget = std::size_t{128} << 20;
    static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

    // How a line's payload is stored.
    enum class Encoding : std::uint8_t { Hex, Latin1, Utf16 };
    struct LineData {
        Encoding encoding = Encoding::Latin1;
        LineEnd end = LineEnd::None;
        std::span<const std::uint8_t> payload;
    };

    // Blocks of `block_bytes` (a line larger than that gets a block of its own size).
    explicit LogText(std::size_t budget = kDefaultBudget, std::size_t block_bytes = kBlockBytes);
    ~LogText();
    LogText(const LogText&) = delete;
    LogText& operator=(const LogText&) = delete;

    // Never fewer than one line: an empty text is one empty line.
    std::size_t LineCount() const { return line_count_; }
    // Units of the whole text, line ends included.
    std::size_t Length() const { return length_; }
    // Units of a line's text, its end excluded.
    std::size_t LineLength(std::size_t line) const;
    LineEnd EndOf(std::size_t line) const { return Line(line).end; }
    LineData Line(std::size_t line) const;
    // The line's text (without its end) after what `out` holds.
    void AppendLineText(std::size_t line, std::u16string& out) const;
    std::u16string LineText(std::size_t line) const;

    Position End() const { return {line_count_ - 1, LineLength(line_count_ - 1)}; }
    // A position made valid: inside the text, never inside a line end.
    Position Clamp(Position p) const;
    std::size_t Offset(Position p) const;
    // The position at an offset (one inside CR LF is before it), and the offset of its line's
    // start.
    Position At(std::size_t offset, std::size_t* line_start = nullptr) const;

    // The text from one position to another, line ends as stored.
    std::u16string Text(Position from, Position to) const;
    // The whole text, line by line: sink(text of the line, its end).
    template <typename Sink> void ForEachLine(Sink&& sink) const;
    std::string Utf8() const;
    std::u16string Utf16() const;
    // The whole text into `out`, which has room for Length() units.
    void WriteUtf16(char16_t* out) const;
    // The text from one position to another as a text of its own, as compact as this one and
    // under no budget: what a copy to the clipboard holds until someone pastes it.
    std::unique_ptr<LogText> Copy(Position from, Position to) const;

    // Replaces the text between two positions (in either order) by `text`.
    LineChange Replace(Position from, Position to, std::u16string_view text);
    // Adds UTF-8 text after the end, as the receive poll does; a received line ("0A FF " and
    // CR LF after an empty last line) takes the short way.
    LineChange AppendUtf8(std::string_view text);
    LineChange Clear();

    // Bytes taken by the blocks, which the budget bounds.
    std::size_t MemoryUsed() const { return memory_; }
    std::size_t Budget() const { return budget_; }

  private:
    struct Block;
    struct Place {
        std::size_t block;
        std::size_t index;
    };
    class Packer;

    Place Locate(std::size_t line) const;
    void Renumber(std::size_t from_block);
    std::size_t CutForBudget();
    bool AppendReceivedLine(std::string_view text);

    std::deque<std::unique_ptr<Block>> blocks_;
    std::size_t budget_;
    std::size_t block_bytes_;
    std::size_t line_count_ = 0;
    std::size_t length_ = 0;
    std::size_t memory_ = 0;
    std::vector<std::uint8_t> bytes_; // a received line's, kept from line to line
    mutable std::size_t located_ = 0; // the block Locate searched out last
};

// A line end as it reads in the text.
constexpr std::u16string_view EndText(LineEnd end) {
    return end == LineEnd::CrLf ? u"\r\n" : end == LineEnd::Lf ? u"\n" : u"";
}
// Units a line end takes in the text.
constexpr std::size_t EndUnits(LineEnd end) {
    return EndText(end).size();
}

template <typename Sink> void LogText::ForEachLine(Sink&& sink) const {
    std::u16string line;
    for (std::size_t i = 0; i < line_count_; ++i) {
        line.clear();
        AppendLineText(i, line);
        sink(std::u16string_view(line), EndOf(i));
    }
}

} // namespace console_log
