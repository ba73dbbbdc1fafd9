/*
 * Puts the listener's results into words. A frame becomes an aligned text line or a JSON object,
 * the final counts per address become a table or one JSON object, and the live counts become a
 * single line. NamesOf gives each LineKind both its text and its JSON spelling. LiveCounts builds
 * several forms of the same line, from fullest to shortest, and lets tool::FirstThatFits choose by
 * the width it is given.
 */
#include "monitor/report.h"

#include "frame/hex_text.h"
#include "tool/display_width.h"
#include "tool/json.h"
#include "tool/padding.h"

#include <cstdio>

namespace monitor {
namespace {

// Each kind's name as the text lines show it and as JSON spells it.
struct KindNames {
    const char* text;
    const char* json;
};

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
    // NoFrame falls through to this shared return, as does any value outside the listed kinds.
    return {"no frame", "no_frame"};
}

} // namespace

std::string TextLine(const FrameLine& line) {
    // The gap is right-aligned in 9 columns so that "+19 ms" and "+1569 ms" line up; the first
    // line shows "-".
    const std::string gap = line.gap_ms ? "+" + std::to_string(*line.gap_ms) + " ms" : "-";
    const std::string address = line.address ? "@" + std::to_string(*line.address) : "-";
    // An unset crc_ok (no frame, or a frame cut short) shows "-"; once set, it shows good or bad.
    const std::string crc = !line.crc_ok ? "-" : *line.crc_ok ? "CRC good" : "CRC bad";
    return ClockText(line.time) + "  " + tool::PadLeft(gap, 9) + "  " + tool::PadRight(address, 4) +
           " " + tool::PadRight(NamesOf(line.kind).text, 10) + " " + line.text + " | " +
           frame::ToSpacedHex(line.bytes) + " | " + crc;
}

std::string JsonLine(const FrameLine& line) {
    // One lambda serves both optionals: gap_ms and address each become their number, or JSON null
    // when unset.
    const auto number_or_null = [](const auto& value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    const std::string crc = !line.crc_ok ? "null" : *line.crc_ok ? "true" : "false";
    // Only text goes through tool::JsonString; time, kind and the hex bytes are placed between
    // quotes as they are.
    return "{\"time\":\"" + IsoText(line.time) + "\",\"gap_ms\":" + number_or_null(line.gap_ms) +
           ",\"address\":" + number_or_null(line.address) + ",\"kind\":\"" +
           NamesOf(line.kind).json + "\",\"text\":" + tool::JsonString(line.text) +
           ",\"bytes\":\"" + frame::ToSpacedHex(line.bytes) + "\",\"crc_ok\":" + crc + "}";
}

std::vector<std::string> CountsText(const Counts& counts) {
    std::vector<std::string> lines{"counts:",
                                   "  address  requests  answers  unanswered  waiting  CRC errors"};
    for (const auto& [address, c] : counts.addresses) {
        char row[128];
        // The field widths match the column titles above ("address" is 7 characters, "requests" 8,
        // and so on), so each number sits right-aligned under its title.
        std::snprintf(row, sizeof row, "  %7u  %8llu  %7llu  %10llu  %7llu  %10llu%s",
                      static_cast<unsigned>(address), static_cast<unsigned long long>(c.requests),
                      static_cast<unsigned long long>(c.answers),
                      static_cast<unsigned long long>(c.unanswered),
                      static_cast<unsigned long long>(c.waiting),
                      static_cast<unsigned long long>(c.crc_errors),
                      address == 0 ? "  (broadcasts)" : "");
        lines.emplace_back(row);
    }
    lines.push_back("  frames cut short: " + std::to_string(counts.incomplete) +
                    ", bytes in no frame: " + std::to_string(counts.unframed_bytes));
    return lines;
}

std::string CountsJson(const Counts& counts) {
    std::string json = "{\"counts\":[";
    bool first = true;
    for (const auto& [address, c] : counts.addresses) {
        // A comma goes before every object except the first.
        json += (first ? "" : ",") + std::string("{\"address\":") + std::to_string(address) +
                ",\"requests\":" + std::to_string(c.requests) +
                ",\"answers\":" + std::to_string(c.answers) +
                ",\"unanswered\":" + std::to_string(c.unanswered) +
                ",\"waiting\":" + std::to_string(c.waiting) +
                ",\"crc_errors\":" + std::to_string(c.crc_errors) + "}";
        first = false;
    }
    // other_rate_likely appears only here; the text table has no line for it.
    return json + "],\"incomplete\":" + std::to_string(counts.incomplete) +
           ",\"unframed_bytes\":" + std::to_string(counts.unframed_bytes) +
           ",\"other_rate_likely\":" + (counts.other_rate_likely ? "true" : "false") + "}";
}

namespace {

// "a | b | c"
std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : " | ") + part;
    }
    return text;
}

std::string Count(std::uint64_t n, const char* what) {
    return std::to_string(n) + " " + what;
}

// "9 req 9 ans 0 unanswered 0 CRC", or without the zeros of the last two when `brief`.
std::string Addressed(const AddressCounts& c, bool brief) {
    // Requests and answers always show. Brief drops unanswered and CRC only when they are zero,
    // e.g. "9 req 9 ans 2 CRC".
    std::string text = Count(c.requests, "req") + " " + Count(c.answers, "ans");
    if (!brief || c.unanswered > 0) {
        text += " " + Count(c.unanswered, "unanswered");
    }
    if (!brief || c.crc_errors > 0) {
        text += " " + Count(c.crc_errors, "CRC");
    }
    return text;
}

} // namespace

std::string LiveCounts(const Counts& counts, std::size_t width) {
    // Besides address 0, this list takes the cut-short and unframed counts. They are added to the
    // end of every candidate, whatever form the addresses take.
    std::vector<std::string> broadcasts; // address 0, then what belongs to no address
    // Sums every address except 0 for the shortest candidate. waiting is left out because
    // Addressed never shows it.
    AddressCounts sum;
    std::size_t addresses = 0;
    for (const auto& [address, c] : counts.addresses) {
        if (address == 0) {
            broadcasts.push_back("@0 " + Count(c.requests, "broadcasts") +
                                 (c.crc_errors > 0 ? " " + Count(c.crc_errors, "CRC") : ""));
            continue;
        }
        ++addresses;
        sum.requests += c.requests;
        sum.answers += c.answers;
        sum.unanswered += c.unanswered;
        sum.crc_errors += c.crc_errors;
    }
    if (counts.incomplete > 0) {
        broadcasts.push_back(Count(counts.incomplete, "cut short"));
    }
    if (counts.unframed_bytes > 0) {
        broadcasts.push_back(Count(counts.unframed_bytes, "bytes in no frame"));
    }
    if (addresses == 0 && broadcasts.empty()) {
        // With nothing at all, this phrase is the only candidate.
        return tool::FirstThatFits({"nothing heard yet"}, width);
    }
    // Every address in full, then briefly, then all addresses summed.
    std::vector<std::string> candidates;
    // The first pass gives every address in full, the second briefly. Two addresses give "@1 ... |
    // @2 ... | @0 2 broadcasts".
    for (const bool brief : {false, true}) {
        std::vector<std::string> parts;
        for (const auto& [address, c] : counts.addresses) {
            if (address != 0) {
                parts.push_back("@" + std::to_string(address) + " " + Addressed(c, brief));
            }
        }
        parts.insert(parts.end(), broadcasts.begin(), broadcasts.end());
        candidates.push_back(Joined(parts));
    }
    // E.g. "2 addresses: 18 req 17 ans 1 unanswered 0 CRC | @0 2 broadcasts". The sum always takes
    // the full form, with no zeros dropped.
    std::vector<std::string> parts{Count(addresses, addresses == 1 ? "address:" : "addresses:") +
                                   " " + Addressed(sum, false)};
    parts.insert(parts.end(), broadcasts.begin(), broadcasts.end());
    candidates.push_back(Joined(parts));
    if (counts.other_rate_likely) { // first, where a narrow terminal still shows it
        for (std::string& candidate : candidates) {
            candidate.insert(0, "mostly damaged: another rate? | ");
        }
    }
    // Candidates go from fullest to shortest, so the first one that fits keeps the most detail.
    return tool::FirstThatFits(candidates, width);
}

} // namespace monitor
