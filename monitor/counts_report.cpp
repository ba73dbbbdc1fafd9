/*
 * Turns a finished Counts into a report: a column table with one row per address plus a totals
 * line, one JSON object, or one short live line joined with " | ". Each walks counts.addresses in
 * map order, so rows run by ascending address, and address 0 comes first whenever it was heard.
 */
#include "monitor/counts_report.h"

#include <cstdio>

namespace monitor {

std::vector<std::string> CountsText(const Counts& counts) {
    std::vector<std::string> lines{"counts:",
                                   "  address  requests  answers  unanswered  waiting  CRC errors"};
    for (const auto& [address, c] : counts.addresses) {
        char row[128];
        // Each field width matches its heading, from 7 for "address" to 10 for "unanswered" and
        // "CRC errors", so numbers sit right-aligned under their headings; a longer number just
        // widens its row.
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
    // This puts a comma before every object but the first.
    bool first = true;
    for (const auto& [address, c] : counts.addresses) {
        json += (first ? "" : ",") + std::string("{\"address\":") + std::to_string(address) +
                ",\"requests\":" + std::to_string(c.requests) +
                ",\"answers\":" + std::to_string(c.answers) +
                ",\"unanswered\":" + std::to_string(c.unanswered) +
                ",\"waiting\":" + std::to_string(c.waiting) +
                ",\"crc_errors\":" + std::to_string(c.crc_errors) + "}";
        first = false;
    }
    return json + "],\"incomplete\":" + std::to_string(counts.incomplete) +
           ",\"unframed_bytes\":" + std::to_string(counts.unframed_bytes) + "}";
}

std::string LiveCounts(const Counts& counts) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : " | ") + part; };
    for (const auto& [address, c] : counts.addresses) {
        // For address 0 the requests are broadcasts, so its part leaves out answers and unanswered
        // and shows CRC errors only when there are some; other addresses always show all four
        // numbers, and waiting is never shown live.
        if (address == 0) {
            add("@0 " + std::to_string(c.requests) + " broadcasts" +
                (c.crc_errors > 0 ? " " + std::to_string(c.crc_errors) + " CRC" : ""));
            continue;
        }
        add("@" + std::to_string(address) + " " + std::to_string(c.requests) + " req " +
            std::to_string(c.answers) + " ans " + std::to_string(c.unanswered) + " unanswered " +
            std::to_string(c.crc_errors) + " CRC");
    }
    if (counts.incomplete > 0) {
        add(std::to_string(counts.incomplete) + " cut short");
    }
    if (counts.unframed_bytes > 0) {
        add(std::to_string(counts.unframed_bytes) + " bytes in no frame");
    }
    // With no address heard and both totals at zero, nothing was added, so a placeholder replaces
    // the empty line.
    return text.empty() ? "nothing heard yet" : text;
}

} // namespace monitor
