/*
 * Gives each step's outcome three forms at once: a line for a person or a JSON object on the
 * output, a row of the handover page, and a per-device tally. Finish turns the tallies into the
 * closing table or the JSON summary. Line sends text to the output and, unless the report file is
 * HTML, to that file as well. An HTML file instead gets the page's whole markup in CommitFile.
 * Tallies are keyed by kind and by the frame's first byte, while total_ sums every step across
 * them.
 */
#include "ctl/report.h"

#include "frame/hex_text.h"
#include "tool/display_width.h"
#include "tool/json.h"
#include "tool/padding.h"
#include "tool/utf8_path.h"
#include "tool/wall_time.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace ctl {
namespace {

using line::Outcome;

// Keeps one decimal, so 18.24 gives "18.2".
std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

// The frames heard beside the one that decided the outcome, each with its attempt.
std::vector<const line::Heard*> AlsoHeard(const line::Result& result) {
    std::vector<const line::Heard*> also;
    for (const line::Heard& heard : result.heard) {
        // Frames are compared by address, so the deciding frame is skipped by identity. With no
        // deciding frame, every heard frame is kept.
        if (&heard != result.Deciding()) {
            also.push_back(&heard);
        }
    }
    return also;
}

std::string HeardJson(const line::Result& result) {
    std::string json = "[";
    for (const line::Heard* frame : AlsoHeard(result)) {
        // The comma goes before every object but the first; json.size() > 1 detects that, since
        // only "[" precedes the first.
        json += (json.size() > 1 ? "," : "") + std::string("{\"attempt\":") +
                std::to_string(frame->attempt) + ",\"bytes\":\"" +
                frame::ToSpacedHex(frame->bytes) +
                "\",\"words\":" + tool::JsonString(frame->words) + "}";
    }
    return json + "]";
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Sorts its own copy. An odd count takes the middle value, and an even count averages the two
    // middles: 12, 18, 20, 30 gives 19. RoundTripsOf passes only non-empty lists.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Round trips in milliseconds, as the table and the summary give them: min, median, max.
struct RoundTrips {
    std::string min;
    std::string median;
    std::string max;
};

std::optional<RoundTrips> RoundTripsOf(const std::vector<double>& round_trips) {
    if (round_trips.empty()) {
        return std::nullopt;
    }
    // The minimum and maximum come from the caller's unsorted list, while Median sorts a copy.
    const auto [low, high] = std::minmax_element(round_trips.begin(), round_trips.end());
    return RoundTrips{Ms(*low), Ms(Median(round_trips)), Ms(*high)};
}

// The table's number columns: each heading right-aligned over its figures.
struct Column {
    const char* heading;
    std::size_t width;
};
// Each width exceeds its heading's length, so PadLeft leaves a gap between columns; for example,
// "steps" is 5 characters in 7.
constexpr std::array<Column, 7> kColumns{{{"steps", 7},
                                          {"answered", 10},
                                          {"sent", 6},
                                          {"retries", 9},
                                          {"round trip ms: min", 20},
                                          {"median", 8},
                                          {"max", 8}}};

// A row of the table: the device's name, then the figures under kColumns.
std::string Row(const std::string& device, std::size_t device_width,
                const std::vector<std::string>& figures) {
    std::string row = tool::PadRight(device, device_width);
    // Stops at the shorter of the columns and the figures, so fewer figures give a shorter row.
    for (std::size_t i = 0; i < kColumns.size() && i < figures.size(); ++i) {
        row += tool::PadLeft(figures[i], kColumns[i].width);
    }
    return row;
}

} // namespace

bool Report::WriteTo(const std::string& utf8_path) {
    // The extension is lowercased, so "Site.HTML" also gets the page; any other name gets the
    // plain lines.
    std::string extension = tool::Utf8FromPath(tool::PathFromUtf8(utf8_path).extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    html_ = extension == ".html" || extension == ".htm";
    return file_.Open(tool::PathFromUtf8(utf8_path));
}

void Report::Line(const std::string& text) {
    output_.Line(text);
    // In HTML mode the lines stay out of the file, and CommitFile writes the page there instead.
    if (!html_) {
        file_.Write(text + "\n");
    }
}

void Report::Planned(const line::Step& step) {
    const std::string bytes = frame::ToSpacedHex(step.bytes);
    // A dry-run row on the page has no time, attempts or round trip, and is marked good.
    page_.Step({step.device, "", step.command, "planned", true, 0, "", "", bytes});
    if (json_) {
        Line("{\"device\":" + tool::JsonString(step.device) +
             ",\"command\":" + tool::JsonString(step.command) + ",\"bytes\":\"" + bytes + "\"}");
        return;
    }
    Line(step.device + "  " + step.command + ": " + bytes);
}

void Report::Done(const line::Step& step, const line::Result& result) {
    // The frame's first byte is its address; a step with no bytes is tallied under -1, which the
    // JSON writes as null.
    const int address = step.bytes.empty() ? -1 : step.bytes[0];
    // The linear search keeps devices_ in first-met order. A later step to the same kind and
    // address joins the existing tally under the first step's name.
    auto tally = std::find_if(devices_.begin(), devices_.end(), [&](const Tally& t) {
        return t.kind == step.kind && t.address == address;
    });
    if (tally == devices_.end()) {
        devices_.push_back({step.kind, address, step.device, {}, {}});
        tally = devices_.end() - 1;
    }
    const bool good = line::AsExpected(result.outcome);
    const auto round_trip = result.RoundTripMs();
    const line::Heard* deciding = result.Deciding();
    // Each step counts twice, once in the run's total and once in its device's tally. Retries are
    // the attempts beyond the first, and zero attempts add none.
    for (Counts* counts : {&total_, &tally->counts}) {
        ++counts->steps;
        counts->answered += result.outcome == Outcome::Answered ? 1 : 0;
        counts->sent += result.outcome == Outcome::Sent ? 1 : 0;
        counts->retries += std::max(result.attempts - 1, 0);
    }
    // Only steps that went as expected feed the minimum, median and maximum.
    if (good && round_trip) {
        tally->round_trips.push_back(*round_trip);
    }

    const std::string sent = frame::ToSpacedHex(step.bytes);
    // The page's heard column joins the deciding frame's words with each other frame's words and
    // bytes, separated by "; ".
    std::string heard_words = deciding ? deciding->words : "";
    for (const line::Heard* heard : AlsoHeard(result)) {
        heard_words += (heard_words.empty() ? "" : "; ") + std::string("also heard (attempt ") +
                       std::to_string(heard->attempt) + "): " + heard->words + " | " +
                       frame::ToSpacedHex(heard->bytes);
    }
    page_.Step({step.device, tool::ClockText(result.sent_at), step.command,
                NamesOf(result.outcome).text, good, result.attempts,
                round_trip ? Ms(*round_trip) : "", heard_words, sent});
    if (json_) {
        // One JSON object per line. Missing values (address, round trip, deciding frame) are
        // written as null, not left out, so every object has the same keys.
        Line("{\"time\":\"" + tool::IsoText(result.sent_at) +
             "\",\"device\":" + tool::JsonString(step.device) +
             ",\"address\":" + (address < 0 ? std::string("null") : std::to_string(address)) +
             ",\"command\":" + tool::JsonString(step.command) + ",\"sent\":\"" + sent +
             "\",\"outcome\":\"" + NamesOf(result.outcome).json +
             "\",\"attempts\":" + std::to_string(result.attempts) +
             ",\"round_trip_ms\":" + (round_trip ? Ms(*round_trip) : "null") + ",\"answer\":" +
             (deciding ? "\"" + frame::ToSpacedHex(deciding->bytes) + "\"" : "null") +
             ",\"words\":" + (deciding ? tool::JsonString(deciding->words) : "null") +
             ",\"heard\":" + HeardJson(result) + "}");
        return;
    }
    std::string line = tool::ClockText(result.sent_at) + "  " + step.device + "  " + step.command +
                       ": " + NamesOf(result.outcome).text;
    if (round_trip) {
        line += " in " + Ms(*round_trip) + " ms";
    }
    if (result.attempts > 1) {
        line += " (" + std::to_string(result.attempts) + " attempts)";
    }
    if (deciding != nullptr) {
        line += ": " + deciding->words;
    }
    // Only an Unconfirmed outcome carries this caution about the line rate.
    if (result.outcome == Outcome::Unconfirmed) {
        line += "; the device may listen at its old rate or at the new one";
    }
    Line(line);
    for (const line::Heard* heard : AlsoHeard(result)) {
        // The attempt number appears only when there were retries, since with one attempt every
        // frame belongs to it.
        const std::string attempt =
            result.attempts > 1 ? " (attempt " + std::to_string(heard->attempt) + ")" : "";
        Line("              also heard" + attempt + ": " + heard->words + " | " +
             frame::ToSpacedHex(heard->bytes));
    }
}

void Report::Note(const std::string& text) {
    page_.Note(text);
    Line(json_ ? "{\"note\":" + tool::JsonString(text) + "}" : text);
}

void Report::Judged(const std::string& device, const std::string& text, const std::string& json,
                    const std::string& details) {
    // The page marks a verdict as good only when its JSON word is "same".
    page_.Verdict(device, text, json == "same", details);
    Line(json_ ? "{\"device\":" + tool::JsonString(device) + ",\"verdict\":\"" + json +
                     "\",\"details\":" + tool::JsonString(details) + "}"
               : device + ": " + text + ": " + details);
}

std::vector<std::string> Report::Figures(const Tally& t) {
    // A device with no good round trip shows "-" in all three time columns.
    const auto trips = RoundTripsOf(t.round_trips).value_or(RoundTrips{"-", "-", "-"});
    return {std::to_string(t.counts.steps),
            std::to_string(t.counts.answered),
            std::to_string(t.counts.sent),
            std::to_string(t.counts.retries),
            trips.min,
            trips.median,
            trips.max};
}

void Report::Finish(int status, bool stopped) {
    // Counts answered and sent steps as expected: 7 answered and 1 sent of 10 steps gives "8 of 10
    // steps as expected".
    const std::string last_words = std::to_string(total_.answered + total_.sent) + " of " +
                                   std::to_string(total_.steps) + " steps as expected" +
                                   (stopped ? "; stopped before the end" : "");
    std::vector<std::string> headings(kColumns.size());
    std::vector<HandoverPage::DeviceRow> rows;
    std::transform(kColumns.begin(), kColumns.end(), headings.begin(),
                   [](const Column& column) { return std::string(column.heading); });
    for (const Tally& t : devices_) {
        // A device's row is good when every one of its steps was answered or sent.
        rows.push_back({t.device, t.counts.answered + t.counts.sent == t.counts.steps, Figures(t)});
    }
    // The page gets the table in every mode, JSON included.
    page_.Finish(headings, rows, last_words, status == 0);
    if (json_) {
        std::string devices;
        for (const Tally& t : devices_) {
            const auto trips = RoundTripsOf(t.round_trips);
            // The round-trip figures are Ms strings placed unquoted, so they read as JSON numbers;
            // a device without any gets null.
            devices += (devices.empty() ? "" : ",") + std::string("{\"device\":") +
                       tool::JsonString(t.device) + ",\"steps\":" + std::to_string(t.counts.steps) +
                       ",\"answered\":" + std::to_string(t.counts.answered) +
                       ",\"sent\":" + std::to_string(t.counts.sent) +
                       ",\"retries\":" + std::to_string(t.counts.retries) + ",\"round_trip_ms\":" +
                       (trips ? "{\"min\":" + trips->min + ",\"median\":" + trips->median +
                                    ",\"max\":" + trips->max + "}"
                              : "null") +
                       "}";
        }
        Line("{\"summary\":{\"steps\":" + std::to_string(total_.steps) + ",\"answered\":" +
             std::to_string(total_.answered) + ",\"sent\":" + std::to_string(total_.sent) +
             ",\"stopped\":" + (stopped ? "true" : "false") +
             ",\"status\":" + std::to_string(status) + "},\"devices\":[" + devices + "]}");
        return;
    }
    // When no step was done, the text mode prints neither table nor closing line, while JSON still
    // gives its summary above.
    if (devices_.empty()) {
        return;
    }
    // The name column is at least as wide as "device" and widens to the widest name measured in
    // display width rather than bytes.
    std::size_t width = 6;
    for (const Tally& t : devices_) {
        width = std::max(width, tool::DisplayWidth(t.device));
    }
    std::string heading_row = tool::PadRight("device", width);
    for (const Column& column : kColumns) {
        heading_row += tool::PadLeft(column.heading, column.width);
    }
    Line(heading_row);
    for (const Tally& t : devices_) {
        Line(Row(t.device, width, Figures(t)));
    }
    Line(last_words);
}

bool Report::CommitFile() {
    // The page is written whole only here, so everything given to it before this call is included.
    if (html_) {
        file_.Write(page_.Html());
    }
    return file_.Commit();
}

} // namespace ctl
