/*
 * Reads a text file of timed frames. Each line, after a # comment is stripped, holds a time in
 * milliseconds followed by hex bytes. The bytes then get room appended and are passed to
 * frame::SealFrame. Every bad line adds an error naming the path and line number, and reading
 * carries on to the end.
 */
#include "sim/foreign_file.h"

#include "frame/frame.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <variant>

namespace sim {
namespace {

// The value of one hex digit in either case; any other character has none.
std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

// The frame of one line, or what is wrong with it.
std::variant<ForeignFrame, std::string> ReadFrameLine(const std::string& line) {
    std::istringstream words(line);
    std::string time;
    // The first word must be wholly decimal: "12ms" fails the end check, and a leading minus fails
    // the lower bound.
    words >> time;
    long long ms = -1;
    const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), ms);
    if (ec != std::errc() || end != time.data() + time.size() || ms < 0 || ms > kMaxAtMs) {
        return "\"" + time + "\": expected milliseconds 0-" + std::to_string(kMaxAtMs) +
               ", then the frame's bytes in hex";
    }
    ForeignFrame frame{std::chrono::milliseconds(ms), {}};
    // "01 10 00 1F" or "0110001F": any grouping of whole bytes.
    for (std::string word; words >> word;) {
        // Each word is read in pairs of digits, so a word like "1F0" is rejected whole.
        if (word.size() % 2 != 0) {
            return "\"" + word + "\": an odd number of hex digits";
        }
        for (std::size_t i = 0; i < word.size(); i += 2) {
            const auto high = HexDigit(word[i]);
            const auto low = HexDigit(word[i + 1]);
            if (!high || !low) {
                return "\"" + word + "\": not hex bytes";
            }
            frame.bytes.push_back(static_cast<Byte>(*high * 16 + *low));
        }
    }
    if (frame.bytes.empty()) {
        return "no bytes after the time";
    }
    if (frame.bytes.size() > kMaxForeignBytes) {
        return std::to_string(frame.bytes.size()) + " bytes, more than a frame holds (" +
               std::to_string(kMaxForeignBytes) + " before its CRC)";
    }
    // Two bytes are added for frame::SealFrame; kMaxForeignBytes counts only the bytes read.
    frame.bytes.resize(frame.bytes.size() + 2);
    frame::SealFrame(frame.bytes);
    return frame;
}

} // namespace

ForeignFile ReadForeignFile(const std::string& path) {
    ForeignFile result;
    std::ifstream in(path);
    if (!in) {
        result.errors.push_back(path + ": cannot be read");
        return result;
    }
    // Counts every line, blank or comment, so errors cite the file's own line numbers.
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // With no '#', find gives npos and min keeps the whole line.
        line.erase(std::min(line.find('#'), line.size()));
        // Lines left blank are skipped, including a lone "\r" from CRLF files.
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        auto read = ReadFrameLine(line);
        if (auto* error = std::get_if<std::string>(&read)) {
            result.errors.push_back(path + ":" + std::to_string(number) + ": " + *error);
        } else {
            result.frames.push_back(std::move(std::get<ForeignFrame>(read)));
        }
    }
    // Any error drops all frames, so a file is taken whole or not at all.
    if (!result.errors.empty()) {
        result.frames.clear();
    }
    return result;
}

} // namespace sim
