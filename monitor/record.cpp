#include "monitor/record.h"

#include "frame/hex_text.h"
#include "tool/utf8_path.h"

#include <charconv>

namespace monitor {
namespace {

constexpr std::string_view kBaud = ", baud ";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "01 10 FF": pairs of digits, single spaces between; nullopt for anything else or nothing.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view text) {
    // Two digits per byte plus one space between bytes gives 3n-1 characters. "01 10 FF" is 8 long
    // and 8 % 3 is 2; any other length cannot parse.
    if (text.empty() || text.size() % 3 != 2) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t at = 0; at < text.size(); at += 3) {
        const int high = HexDigit(text[at]);
        const int low = HexDigit(text[at + 1]);
        // The space check is skipped for the last pair, which has nothing after it.
        if (high < 0 || low < 0 || (at + 2 < text.size() && text[at + 2] != ' ')) {
            return std::nullopt;
        }
        // For "AF", high 10 and low 15 give 175.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

} // namespace

std::string RecordHeader(unsigned baud) {
    return std::string(kRecordMagic) + std::string(kBaud) + std::to_string(baud);
}

std::optional<unsigned> ParseRecordHeader(std::string_view line) {
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (!line.starts_with(kRecordMagic) || !line.substr(kRecordMagic.size()).starts_with(kBaud)) {
        return std::nullopt;
    }
    const std::string_view number = line.substr(kRecordMagic.size() + kBaud.size());
    unsigned baud = 0;
    // A sign, trailing characters, an empty number or 0 are all refused here.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), baud);
    if (ec != std::errc() || end != number.data() + number.size() || baud == 0) {
        return std::nullopt;
    }
    return baud;
}

std::string RecordLine(const tool::WallTime& time, std::span<const std::uint8_t> bytes) {
    return tool::IsoText(time) + " " + frame::ToSpacedHex(bytes);
}

std::variant<RecordedRead, NoRead, std::string> ParseRecordLine(std::string_view line) {
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    // The CR was already taken off, so a line holding only "\r" counts as empty too.
    if (line.empty() || line.starts_with('#')) {
        return NoRead{};
    }
    // The first space splits the time from the bytes. A time followed by a space and nothing else
    // fails in HexBytes as empty.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::string("a time and bytes were expected");
    }
    const auto time = tool::ParseIsoText(line.substr(0, space));
    if (!time) {
        return "not a time: " + std::string(line.substr(0, space));
    }
    auto bytes = HexBytes(line.substr(space + 1));
    if (!bytes) {
        return std::string("bytes must be two hex digits each, single spaces between");
    }
    return RecordedRead{*time, std::move(*bytes)};
}

std::optional<RecordItem> RecordReader::Next() {
    while (!failed_) {
        const std::size_t eol = pending_.find('\n', at_);
        // Without a line end in sight, more than kMaxLine unread characters fail at once rather
        // than letting pending_ grow without bound.
        if (eol == std::string::npos && pending_.size() - at_ > kMaxLine) {
            failed_ = true;
            return RecordError{line_ + 1, "a line longer than any record line"};
        }
        // Waits for more text unless End was called. Once ended, a trailing piece without LF is
        // still taken as the last line, and nothing left means done.
        if (eol == std::string::npos && (!ended_ || at_ == pending_.size())) {
            // Keep only what is still to be read.
            pending_.erase(0, at_);
            at_ = 0;
            return std::nullopt;
        }
        // For that unterminated last line, eol is npos, so end becomes pending_.size().
        const std::size_t end = std::min(eol, pending_.size());
        const std::string_view line = std::string_view(pending_).substr(at_, end - at_);
        at_ = std::min(end + 1, pending_.size());
        // line_ counts comment and blank lines too, so an error names the line as it stands in the
        // file.
        if (++line_ == 1) {
            if (const auto baud = ParseRecordHeader(line)) {
                return RecordStart{*baud};
            }
            failed_ = true;
            return RecordError{1, "not a record header"};
        }
        // A NoRead matches neither branch below, and the loop moves on to the next line.
        auto parsed = ParseRecordLine(line);
        if (auto* read = std::get_if<RecordedRead>(&parsed)) {
            return std::move(*read);
        }
        if (auto* error = std::get_if<std::string>(&parsed)) {
            failed_ = true;
            return RecordError{line_, std::move(*error)};
        }
    }
    return std::nullopt;
}

bool RecordWriter::Open(const std::string& utf8_path) {
    path_ = utf8_path;
    // trunc empties an existing file. Binary mode keeps '\n' from becoming CRLF on Windows, so
    // lines end in LF as the format requires.
    file_.open(tool::PathFromUtf8(utf8_path), std::ios::binary | std::ios::trunc);
    return file_.is_open();
}

void RecordWriter::Read(const tool::WallTime& time, std::span<const std::uint8_t> bytes) {
    // Reads that brought no bytes leave no line.
    if (!bytes.empty()) {
        WriteLine(RecordLine(time, bytes));
    }
}

void RecordWriter::WriteLine(const std::string& line) {
    if (!file_.is_open()) {
        return;
    }
    file_ << line << '\n' << std::flush; // kept whole should the program be killed
    if (!file_.good()) {
        failed_ = true;
        // With file_ closed, the check at the top makes every later line do nothing, so the error
        // is reported once.
        file_.close();
        output_.Error("relay-bus-monitor: cannot write " + path_ + "; the record ends here");
    }
}

} // namespace monitor
