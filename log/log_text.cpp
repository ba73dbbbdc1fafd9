/*
 * Stores the log's text as packed binary lines and turns positions, offsets and text ranges into
 * one another. Lines live in a sequence of Blocks, each one allocation with payload bytes growing
 * from the front and fixed-size entries growing from the back. A Packer builds fresh blocks, and
 * Replace, Copy and the received-line append keep the blocks, their starting line and unit
 * numbers, the total length and the memory count in step. After a change, CutForBudget drops whole
 * oldest blocks while memory is over the budget. Line numbers then shift down by the count it
 * returns.
 */
#include "log/log_text.h"

#include "frame/hex_text.h"
#include "frame/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace console_log {

namespace {

// An entry is 8 bytes: bits 0 to 55 hold the payload end, bits 56 and 57 the encoding, bits 58 and
// 59 the line end; both are read back masked with 3.
constexpr std::size_t kEntryBytes = 8;
constexpr int kEncodingShift = 56;
constexpr int kEndShift = 58;
constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << kEncodingShift) - 1;
// A block's bookkeeping beside its allocation, for the budget.
constexpr std::size_t kBlockOverhead = 96;

// Text units a payload stands for: a Hex byte is drawn as two digits and a space, so 4 bytes are
// 12 units; Latin1 is one unit a byte; Utf16 two bytes a unit.
std::size_t Units(LogText::Encoding encoding, std::size_t payload) {
    switch (encoding) {
    case LogText::Encoding::Hex:
        return 3 * payload;
    case LogText::Encoding::Latin1:
        return payload;
    case LogText::Encoding::Utf16:
        return payload / 2;
    }
    return payload;
}

} // namespace

// One allocation: payload from the start, one entry per line from the end (entry i is the i-th
// from the end). An entry holds the end of its line's payload, the encoding and the line end.
// Every kMarkEvery lines a mark holds where that line starts within the block, so that going
// between an offset and a position reads at most that many lines, not a whole block of them.
struct LogText::Block {
    static constexpr std::size_t kMarkEvery = 256;

    explicit Block(std::size_t bytes) : data(new std::uint8_t[bytes]), capacity(bytes) {
        // A line takes at least kEntryBytes, so a block of `bytes` holds at most bytes/8 lines and
        // needs that over 256 marks, plus one.
        marks.reserve(bytes / (kEntryBytes * kMarkEvery) + 1); // as many as lines can fit
    }

    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity;
    std::size_t used = 0;           // payload bytes
    std::size_t lines = 0;          // entries
    std::size_t units = 0;          // of its lines, line ends included
    std::size_t first_line = 0;     // line number of its first line
    std::size_t first_unit = 0;     // offset of its first unit in the text
    std::vector<std::size_t> marks; // units before line i * kMarkEvery

    // Block sizes are arbitrary (payload + 8 for a large line), so entries can sit at any
    // alignment; memcpy reads them without assuming one.
    std::uint64_t Entry(std::size_t i) const {
        std::uint64_t e = 0;
        std::memcpy(&e, data.get() + capacity - kEntryBytes * (i + 1), kEntryBytes);
        return e;
    }
    // A payload end is within the block, so it fits a size_t on 32-bit builds too.
    std::size_t PayloadEnd(std::size_t i) const {
        return static_cast<std::size_t>(Entry(i) & kPayloadMask);
    }
    LineData Line(std::size_t i) const {
        const std::uint64_t e = Entry(i);
        const std::size_t begin = i == 0 ? 0 : PayloadEnd(i - 1);
        const std::size_t end = PayloadEnd(i);
        return {static_cast<Encoding>((e >> kEncodingShift) & 3),
                static_cast<LineEnd>((e >> kEndShift) & 3),
                {data.get() + begin, end - begin}};
    }
    std::size_t LineUnits(std::size_t i) const {
        const LineData line = Line(i);
        return Units(line.encoding, line.payload.size()) + EndUnits(line.end);
    }
    // Room for `payload` more bytes plus the entries of all lines so far and `entries` new ones,
    // so payload and entries never overlap.
    bool Fits(std::size_t payload, std::size_t entries = 1) const {
        return used + payload + kEntryBytes * (lines + entries) <= capacity;
    }
    // Adds a line whose payload has been written at `used`.
    void Seal(std::size_t payload, Encoding encoding, LineEnd end) {
        used += payload;
        const std::uint64_t e = static_cast<std::uint64_t>(used) |
                                (static_cast<std::uint64_t>(encoding) << kEncodingShift) |
                                (static_cast<std::uint64_t>(end) << kEndShift);
        std::memcpy(data.get() + capacity - kEntryBytes * (lines + 1), &e, kEntryBytes);
        if (lines % kMarkEvery == 0) {
            marks.push_back(units);
        }
        ++lines;
        units += Units(encoding, payload) + EndUnits(end);
    }
    void DropLast() {
        units -= LineUnits(lines - 1);
        used = lines > 1 ? PayloadEnd(lines - 2) : 0;
        --lines;
        if (lines % kMarkEvery == 0) {
            marks.pop_back();
        }
    }
    // Counts the whole capacity, not just what is used, so a half-filled block weighs on the
    // budget like a full one.
    std::size_t Memory() const {
        return capacity + kBlockOverhead + marks.capacity() * sizeof(std::size_t);
    }
};

// Writes lines into fresh blocks, each line in the first block it fits, a new block when the
// last is full; a line larger than a block gets a block of its own.
class LogText::Packer {
  public:
    explicit Packer(std::size_t block_bytes) : block_bytes_(block_bytes) {}

    // Copies the line's stored bytes as they are, keeping its encoding, so whole lines move
    // between blocks without decoding.
    void AddRaw(const LineData& line) {
        Block& block = Room(line.payload.size());
        if (!line.payload.empty()) {
            std::memcpy(block.data.get() + block.used, line.payload.data(), line.payload.size());
        }
        block.Seal(line.payload.size(), line.encoding, line.end);
    }

    void AddText(std::u16string_view text, LineEnd end) {
        // Text that reads back exactly as hex triples is kept as one byte per three units; six
        // units such as two bytes' digits and spaces take two bytes.
        if (text.size() % 3 == 0 && !text.empty()) {
            scratch_.resize(text.size() / 3);
            if (frame::ReadExactHexText(text, scratch_.data())) {
                AddRaw({Encoding::Hex, end, scratch_});
                return;
            }
        }
        // Only when every unit is below 0x100 does a unit fit one byte; otherwise the units are
        // stored raw at two bytes each.
        const bool latin1 =
            std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
        const std::size_t payload = latin1 ? text.size() : 2 * text.size();
        Block& block = Room(payload);
        std::uint8_t* out = block.data.get() + block.used;
        if (latin1) {
            std::transform(text.begin(), text.end(), out,
                           [](char16_t c) { return static_cast<std::uint8_t>(c); });
        } else if (payload > 0) {
            std::memcpy(out, text.data(), payload);
        }
        block.Seal(payload, latin1 ? Encoding::Latin1 : Encoding::Utf16, end);
    }

    std::vector<std::unique_ptr<Block>>& blocks() { return blocks_; }

  private:
    // Only the last block is tried; a line too large for block_bytes_ gets a block sized to it and
    // its entry, which then takes no more lines.
    Block& Room(std::size_t payload) {
        if (blocks_.empty() || !blocks_.back()->Fits(payload)) {
            blocks_.push_back(
                std::make_unique<Block>(std::max(block_bytes_, payload + kEntryBytes)));
        }
        return *blocks_.back();
    }

    std::size_t block_bytes_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::vector<std::uint8_t> scratch_;
};

LogText::LogText(std::size_t budget, std::size_t block_bytes)
    : budget_(budget), block_bytes_(block_bytes) {
    Clear();
}

LogText::~LogText() = default;

LogText::Place LogText::Locate(std::size_t line) const {
    // A line past the end is taken as the last line; there is always at least one.
    line = std::min(line, line_count_ - 1);
    // Most lookups are of the newest lines (an append, the view at the end): no search for them
    // through a long log's blocks, each a pointer away.
    const std::size_t last = blocks_.size() - 1;
    if (line >= blocks_[last]->first_line) {
        return {last, line - blocks_[last]->first_line};
    }
    // Nor for lines near the one looked up before (the view scrolled back, the lines around an
    // offset, one after another).
    if (located_ < last && line >= blocks_[located_]->first_line &&
        line < blocks_[located_ + 1]->first_line) {
        return {located_, line - blocks_[located_]->first_line};
    }
    // Finds the last block whose first line is at or before `line`, and keeps it in located_ for
    // the next lookup.
    const auto after =
        std::upper_bound(blocks_.begin(), blocks_.end(), line,
                         [](std::size_t l, const auto& b) { return l < b->first_line; });
    located_ = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    return {located_, line - blocks_[located_]->first_line};
}

LogText::LineData LogText::Line(std::size_t line) const {
    const Place place = Locate(line);
    return blocks_[place.block]->Line(place.index);
}

std::size_t LogText::LineLength(std::size_t line) const {
    const LineData data = Line(line);
    return Units(data.encoding, data.payload.size());
}

void LogText::AppendLineText(std::size_t line, std::u16string& out) const {
    const LineData data = Line(line);
    const std::size_t start = out.size();
    out.resize(start + Units(data.encoding, data.payload.size()));
    char16_t* to = out.data() + start;
    switch (data.encoding) {
    case Encoding::Hex:
        for (std::uint8_t b : data.payload) {
            *to++ = static_cast<char16_t>(frame::kHexDigits[b >> 4]);
            *to++ = static_cast<char16_t>(frame::kHexDigits[b & 0x0F]);
            *to++ = u' ';
        }
        break;
    case Encoding::Latin1:
        std::copy(data.payload.begin(), data.payload.end(), to);
        break;
    case Encoding::Utf16:
        if (!data.payload.empty()) {
            std::memcpy(to, data.payload.data(), data.payload.size());
        }
        break;
    }
}

std::u16string LogText::LineText(std::size_t line) const {
    std::u16string text;
    AppendLineText(line, text);
    return text;
}

// A line past the end clamps to the end of the text, a column past the line's text to its length,
// before its line end.
Position LogText::Clamp(Position p) const {
    if (p.line >= line_count_) {
        return End();
    }
    return {p.line, std::min(p.column, LineLength(p.line))};
}

std::size_t LogText::Offset(Position p) const {
    p = Clamp(p);
    const Place place = Locate(p.line);
    const Block& block = *blocks_[place.block];
    const std::size_t mark = place.index / Block::kMarkEvery;
    std::size_t offset = block.first_unit + block.marks[mark];
    for (std::size_t i = mark * Block::kMarkEvery; i < place.index; ++i) {
        offset += block.LineUnits(i);
    }
    return offset + p.column;
}

// When `line_start` is given it receives the offset where the returned line starts. At or past the
// length the end is returned.
Position LogText::At(std::size_t offset, std::size_t* line_start) const {
    if (offset >= length_) {
        const Position end = End();
        if (line_start != nullptr) {
            *line_start = length_ - end.column;
        }
        return end;
    }
    const auto after =
        std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                         [](std::size_t o, const auto& b) { return o < b->first_unit; });
    const auto index = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    const Block& block = *blocks_[index];
    const auto mark = static_cast<std::size_t>(
        std::upper_bound(block.marks.begin(), block.marks.end(), offset - block.first_unit) -
        block.marks.begin() - 1);
    std::size_t left = offset - block.first_unit - block.marks[mark];
    for (std::size_t i = mark * Block::kMarkEvery; i < block.lines; ++i) {
        const LineData line = block.Line(i);
        const std::size_t length = Units(line.encoding, line.payload.size());
        const std::size_t with_end = length + EndUnits(line.end);
        // An offset inside a line end maps to the line's last column: for "ab" with CR LF,
        // with_end is 4, and left 3, between CR and LF, gives column 2. The `left <= length` arm
        // catches the end of a line without a line end.
        if (left < with_end || left <= length) {
            if (line_start != nullptr) {
                *line_start = offset - left;
            }
            return {block.first_line + i, std::min(left, length)}; // inside CR LF: before it
        }
        left -= with_end;
    }
    return End();
}

std::u16string LogText::Text(Position from, Position to) const {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from) {
        std::swap(from, to);
    }
    std::u16string out;
    std::u16string line;
    for (std::size_t i = from.line; i <= to.line; ++i) {
        line.clear();
        AppendLineText(i, line);
        const std::size_t begin = i == from.line ? from.column : 0;
        const std::size_t end = i == to.line ? to.column : line.size();
        out.append(line, begin, end - begin);
        if (i < to.line) {
            out += EndText(EndOf(i));
        }
    }
    return out;
}

// length_ counts UTF-16 units, which reserves a first guess; the UTF-8 form can be longer.
std::string LogText::Utf8() const {
    std::string out;
    out.reserve(length_);
    ForEachLine([&out](std::u16string_view line, LineEnd end) {
        frame::AppendAsUtf8(line, out);
        frame::AppendAsUtf8(EndText(end), out);
    });
    return out;
}

std::u16string LogText::Utf16() const {
    // length_ includes every line end, so the buffer is exactly the size WriteUtf16 fills.
    std::u16string out(length_, u'\0');
    WriteUtf16(out.data());
    return out;
}

void LogText::WriteUtf16(char16_t* out) const {
    ForEachLine([&out](std::u16string_view line, LineEnd end) {
        out = std::copy(line.begin(), line.end(), out);
        const std::u16string_view ends = EndText(end);
        out = std::copy(ends.begin(), ends.end(), out);
    });
}

// Returns a standalone LogText with no budget (SIZE_MAX) holding the range, its lines numbered
// from 0. Lines taken whole are copied in their stored form; a partial first or last line is
// re-encoded from its text.
std::unique_ptr<LogText> LogText::Copy(Position from, Position to) const {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from) {
        std::swap(from, to);
    }
    Packer packer(block_bytes_);
    for (std::size_t i = from.line; i <= to.line; ++i) {
        const bool whole_start = i != from.line || from.column == 0;
        const bool whole_end = i != to.line; // the last line's end is never part of the copy
        if (whole_start && whole_end) {
            packer.AddRaw(Line(i));
            continue;
        }
        const std::u16string line = LineText(i);
        const std::size_t begin = i == from.line ? from.column : 0;
        const std::size_t end = i == to.line ? to.column : line.size();
        packer.AddText(std::u16string_view(line).substr(begin, end - begin),
                       whole_end ? EndOf(i) : LineEnd::None);
    }
    // The constructor's Clear leaves one empty block and a memory count; both are dropped so the
    // packed blocks alone make up the copy.
    auto copy = std::make_unique<LogText>(SIZE_MAX, block_bytes_);
    copy->blocks_.clear();
    copy->memory_ = 0;
    copy->line_count_ = to.line - from.line + 1;
    for (auto& block : packer.blocks()) {
        copy->length_ += block->units;
        copy->memory_ += block->Memory();
        copy->blocks_.push_back(std::move(block));
    }
    copy->Renumber(0);
    return copy;
}

// Recomputes each block's first line and first unit from the one before, so it must run from the
// first block whose predecessor changed.
void LogText::Renumber(std::size_t from_block) {
    for (std::size_t i = from_block; i < blocks_.size(); ++i) {
        Block& block = *blocks_[i];
        if (i == 0) {
            block.first_line = 0;
            block.first_unit = 0;
        } else {
            const Block& before = *blocks_[i - 1];
            block.first_line = before.first_line + before.lines;
            block.first_unit = before.first_unit + before.units;
        }
    }
}

// Rebuilds every block from the one holding `from.line` to the one holding `to.line`, with
// untouched lines before and after copied raw. Its cost is those blocks, not the log.
LineChange LogText::Replace(Position from, Position to, std::u16string_view text) {
    from = Clamp(from);
    to = Clamp(to);
    if (to < from) {
        std::swap(from, to);
    }
    const Place first = Locate(from.line);
    const Place last = Locate(to.line);

    // The new text of the lines from `from.line` to `to.line`, the last line's end aside.
    std::u16string joined;
    AppendLineText(from.line, joined);
    joined.resize(from.column);
    joined += text;
    std::u16string tail;
    AppendLineText(to.line, tail);
    // `joined` is the `from` line up to from.column, the new text, then the `to` line from
    // to.column on, then split at each LF.
    joined.append(tail, to.column);
    const LineEnd last_end = EndOf(to.line);

    Packer packer(block_bytes_);
    const Block& first_block = *blocks_[first.block];
    for (std::size_t i = 0; i < first.index; ++i) {
        packer.AddRaw(first_block.Line(i));
    }
    std::size_t inserted = 0;
    std::size_t start = 0;
    for (std::size_t lf = joined.find(u'\n'); lf != std::u16string::npos;
         lf = joined.find(u'\n', start)) {
        const bool cr = lf > start && joined[lf - 1] == u'\r';
        packer.AddText(std::u16string_view(joined).substr(start, lf - start - (cr ? 1 : 0)),
                       cr ? LineEnd::CrLf : LineEnd::Lf);
        ++inserted;
        start = lf + 1;
    }
    std::u16string_view rest = std::u16string_view(joined).substr(start);
    // The new text ends before what is left of the `to` line.
    const std::size_t end_column = rest.size() - (tail.size() - to.column);
    LineEnd rest_end = last_end;
    if (last_end == LineEnd::Lf && rest.ends_with(u'\r')) {
        rest.remove_suffix(1); // a CR just before the LF makes the line end CR LF
        rest_end = LineEnd::CrLf;
    }
    const Position end{from.line + inserted, std::min(end_column, rest.size())};
    packer.AddText(rest, rest_end);
    ++inserted;
    const Block& last_block = *blocks_[last.block];
    for (std::size_t i = last.index + 1; i < last_block.lines; ++i) {
        packer.AddRaw(last_block.Line(i));
    }

    // The length and memory of the replaced blocks are taken out and those of the fresh ones put
    // in before the fresh blocks take their place.
    auto& fresh = packer.blocks();
    for (std::size_t i = first.block; i <= last.block; ++i) {
        length_ -= blocks_[i]->units;
        memory_ -= blocks_[i]->Memory();
    }
    for (const auto& block : fresh) {
        length_ += block->units;
        memory_ += block->Memory();
    }
    const auto at = blocks_.begin() + static_cast<std::ptrdiff_t>(first.block);
    blocks_.erase(at, at + static_cast<std::ptrdiff_t>(last.block - first.block + 1));
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(first.block),
                   std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    const std::size_t removed = to.line - from.line + 1;
    line_count_ = line_count_ - removed + inserted;
    Renumber(first.block);
    // The returned positions are numbered as before the cut; the cut's line count is given beside
    // them.
    return {from.line, removed, inserted, CutForBudget(), from, to, end};
}

// Takes a CR LF-ended line of exact hex triples, such as six units and CR LF, without going
// through Replace, but only when the last line is empty. Anything else returns false and leaves
// the text unchanged.
bool LogText::AppendReceivedLine(std::string_view text) {
    if (text.size() < 5 || !text.ends_with("\r\n") || (text.size() - 2) % 3 != 0 ||
        LineLength(line_count_ - 1) != 0) {
        return false;
    }
    const std::string_view hex = text.substr(0, text.size() - 2);
    std::vector<std::uint8_t>& bytes = bytes_;
    bytes.resize(hex.size() / 3);
    if (!frame::ReadExactHexText(hex, bytes.data())) {
        return false;
    }
    // The empty last line gives way to the received one, and comes back after it.
    Block* block = blocks_.back().get();
    const LineData empty = block->Line(block->lines - 1);
    block->DropLast();
    // Two entries are needed: the received line and the empty line put back after it.
    if (!block->Fits(bytes.size(), 2)) {
        auto fresh =
            std::make_unique<Block>(std::max(block_bytes_, bytes.size() + 2 * kEntryBytes));
        memory_ += fresh->Memory();
        // If dropping the empty line left the block with no lines, it is removed and its memory
        // taken off, so no block is ever empty.
        if (block->lines == 0) {
            memory_ -= block->Memory();
            blocks_.pop_back();
        }
        blocks_.push_back(std::move(fresh));
        block = blocks_.back().get();
        Renumber(blocks_.size() - 1);
    }
    std::memcpy(block->data.get() + block->used, bytes.data(), bytes.size());
    block->Seal(bytes.size(), Encoding::Hex, LineEnd::CrLf);
    // The last line is sealed again empty, with its former encoding and no line end.
    block->Seal(0, empty.encoding, LineEnd::None);
    ++line_count_;
    length_ += 3 * bytes.size() + 2;
    return true;
}

LineChange LogText::AppendUtf8(std::string_view text) {
    const std::size_t last = line_count_ - 1;
    if (AppendReceivedLine(text)) {
        // The empty last line is replaced by two: the received line and a new empty last line.
        return {last, 1, 2, CutForBudget(), {last, 0}, {last, 0}, {last + 1, 0}};
    }
    return Replace(End(), End(), frame::Utf16FromUtf8(text));
}

// Leaves one block with one empty line and no line end, so Locate and End always find a line.
LineChange LogText::Clear() {
    const std::size_t removed = line_count_;
    const Position was_end = blocks_.empty() ? Position{} : End();
    blocks_.clear();
    auto block = std::make_unique<Block>(block_bytes_);
    block->Seal(0, Encoding::Latin1, LineEnd::None);
    memory_ = block->Memory();
    blocks_.push_back(std::move(block));
    line_count_ = 1;
    length_ = 0;
    return {0, removed, 1, 0, {}, was_end, {}};
}

// Drops whole blocks only, oldest first, and always keeps the newest, even when that block alone
// is over the budget.
std::size_t LogText::CutForBudget() {
    std::size_t cut = 0;
    while (memory_ > budget_ && blocks_.size() > 1) {
        const Block& oldest = *blocks_.front();
        cut += oldest.lines;
        line_count_ -= oldest.lines;
        length_ -= oldest.units;
        memory_ -= oldest.Memory();
        blocks_.pop_front();
    }
    if (cut > 0) {
        Renumber(0);
    }
    return cut;
}

} // namespace console_log
