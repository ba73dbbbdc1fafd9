/*
 * Renders one FrameLine as a padded text line or as a JSON object. Both take their kind word from
 * NamesOf, which keeps a readable and a JSON-key spelling of each LineKind, and their bytes from
 * Hex; an absent gap, address or CRC shows as "-" in text and null in JSON.
 */
#include "monitor/frame_line.h"

#include "frame/hex_text.h"
#include "monitor/json.h"

namespace monitor {
namespace {

struct KindNames {
    const char* text;
    const char* json;
};

// NoFrame breaks out to the shared return below, so any value outside the listed cases also reads
// as no frame.
KindNames NamesOf(LineKind kind) {
    switch (kind) {
    case LineKind::Request:
        return {"request", "request"};
    case LineKind::Broadcast:
        return {"broadcast", "broadcast"};
    case LineKind::Answer:
        return {"answer", "answer"};
    case LineKind::BadCrc:
        return {"bad CRC", "bad_crc"};
    case LineKind::Incomplete:
        return {"cut short", "incomplete"};
    case LineKind::NoFrame:
        break;
    }
    return {"no frame", "no_frame"};
}

std::string Hex(const bus::Frame& bytes) {
    std::string text = frame::ToHexText(bytes);
    if (!text.empty()) {
        text.pop_back(); // the space after the last byte
    }
    return text;
}

std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

std::string PadLeft(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

} // namespace

std::string TextLine(const FrameLine& line) {
    // The gap is right-aligned in 9 columns: "+19 ms" gets three leading spaces, "+1569 ms" one,
    // and a longer gap pushes the rest of the line over.
    const std::string gap = line.gap_ms ? "+" + std::to_string(*line.gap_ms) + " ms" : "-";
    const std::string address = line.address ? "@" + std::to_string(*line.address) : "-";
    const std::string crc = !line.crc_ok ? "-" : *line.crc_ok ? "CRC good" : "CRC bad";
    return ClockText(line.time) + "  " + PadLeft(gap, 9) + "  " + PadRight(address, 4) + " " +
           PadRight(NamesOf(line.kind).text, 10) + " " + line.text + " | " + Hex(line.bytes) +
           " | " + crc;
}

std::string JsonLine(const FrameLine& line) {
    // Generic, so it serves both the int64 gap and the byte address; an empty optional becomes
    // null.
    const auto number_or_null = [](const auto& value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    const std::string crc = !line.crc_ok ? "null" : *line.crc_ok ? "true" : "false";
    // Only the text passes through JsonString; the other values go in as they are.
    return "{\"time\":\"" + IsoText(line.time) + "\",\"gap_ms\":" + number_or_null(line.gap_ms) +
           ",\"address\":" + number_or_null(line.address) + ",\"kind\":\"" +
           NamesOf(line.kind).json + "\",\"text\":" + JsonString(line.text) + ",\"bytes\":\"" +
           Hex(line.bytes) + "\",\"crc_ok\":" + crc + "}";
}

} // namespace monitor
