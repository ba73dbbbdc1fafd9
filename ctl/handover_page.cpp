/*
 * Builds one printable HTML page from a run: facts about it, an overall result, notes, a device
 * table, the site-against-plan verdicts and each step. Describe and Finish replace what they set,
 * while Step, Note and Verdict append, so calls may come in any order; Html only reads what has
 * been gathered. Every caller-supplied string reaches the page through HtmlEscaped, and the
 * stylesheet is embedded, so the page needs no other file.
 */
#include "ctl/handover_page.h"

namespace ctl {
namespace {

// Every colour comes with a mark and words, so the page reads the same printed in black and
// white; bold marks what went wrong.
const char* const kStyle = R"(
body { font: 11pt/1.4 "DejaVu Sans", Arial, sans-serif; margin: 2em; color: #000; background: #fff; }
h1 { font-size: 18pt; margin: 0 0 .5em; }
h2 { font-size: 13pt; margin: 1.5em 0 .3em; }
table { border-collapse: collapse; width: 100%; margin: .5em 0 1em; }
th, td { border: 1px solid #777; padding: .2em .45em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
tr.good td.status { background: #dff0d8; }
tr.bad td.status { background: #f8d7da; font-weight: bold; }
tr.bad td.status::after { content: " \2190"; }
code { font: 9pt "DejaVu Sans Mono", monospace; word-break: break-all; }
table.facts th { width: 12em; }
p.result { font-size: 13pt; padding: .3em .6em; border: 2px solid #000; display: inline-block; }
p.result.bad { font-weight: bold; border-style: double; border-width: 4px; }
@page { size: A4; margin: 15mm; }
@media print {
  body { margin: 0; font-size: 9pt; }
  h2 { break-after: avoid; }
  tr { break-inside: avoid; }
  th { background: #fff; }
}
)";

// A check mark for good and a cross otherwise, each followed by a space that separates it from the
// words.
std::string Mark(bool good) {
    return good ? "\u2713 " : "\u2717 ";
}

// The text is always escaped, and the class is added only when given: Cell("5", "number") gives
// <td class="number">5</td>.
std::string Cell(const std::string& text, const char* css = nullptr) {
    return std::string("<td") + (css ? std::string(" class=\"") + css + "\"" : "") + ">" +
           HtmlEscaped(text) + "</td>";
}

// The row's class picks the stylesheet's colours and bold for its status cell.
std::string Row(bool good, const std::string& cells) {
    return std::string("<tr class=\"") + (good ? "good" : "bad") + "\">" + cells + "</tr>\n";
}

} // namespace

// Escapes the five characters that can end text or an attribute value: a<b & "c" becomes a&lt;b
// &amp; &quot;c&quot;. Other bytes, UTF-8 included, pass through unchanged.
std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void HandoverPage::Describe(std::string title,
                            std::vector<std::pair<std::string, std::string>> facts) {
    title_ = std::move(title);
    facts_ = std::move(facts);
}

void HandoverPage::Step(StepRow row) {
    steps_.push_back(std::move(row));
}

void HandoverPage::Note(std::string text) {
    notes_.push_back(std::move(text));
}

// A verdict reuses the step row: the verdict goes in outcome and the details in words, the fields
// the verdict table reads.
void HandoverPage::Verdict(std::string device, std::string verdict, bool good,
                           std::string details) {
    StepRow row;
    row.device = std::move(device);
    row.outcome = std::move(verdict);
    row.good = good;
    row.words = std::move(details);
    verdicts_.push_back(std::move(row));
}

// Replaces the device table and the overall result. Headings name the figure columns that follow
// status and device, so each device's figures should line up with them.
void HandoverPage::Finish(std::vector<std::string> headings, std::vector<DeviceRow> devices,
                          std::string result, bool good) {
    headings_ = std::move(headings);
    devices_ = std::move(devices);
    result_ = std::move(result);
    good_ = good;
}

std::string HandoverPage::Html() const {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>" +
                       HtmlEscaped(title_) + "</title>\n<style>" + kStyle +
                       "</style>\n</head>\n<body>\n<h1>" + HtmlEscaped(title_) + "</h1>\n";
    html += "<table class=\"facts\">\n";
    for (const auto& [name, value] : facts_) {
        html += "<tr><th>" + HtmlEscaped(name) + "</th><td><code>" + HtmlEscaped(value) +
                "</code></td></tr>\n";
    }
    html += "</table>\n";
    // An empty result leaves out the result line altogether.
    if (!result_.empty()) {
        html += "<p class=\"result " + std::string(good_ ? "good" : "bad") + "\">" + Mark(good_) +
                HtmlEscaped(result_) + "</p>\n";
    }
    for (const std::string& note : notes_) {
        html += "<p>" + HtmlEscaped(note) + "</p>\n";
    }
    // The device table is left out when there are no devices, even if headings were given.
    if (!devices_.empty()) {
        html += "<h2>Devices</h2>\n<table class=\"devices\">\n<tr><th>status</th><th>device</th>";
        for (const std::string& heading : headings_) {
            html += "<th>" + HtmlEscaped(heading) + "</th>";
        }
        html += "</tr>\n";
        for (const DeviceRow& device : devices_) {
            // The status words follow good alone, and the stylesheet's cross and bold mark the
            // rows that went wrong.
            std::string cells = Cell(Mark(device.good) + (device.good ? "as expected"
                                                                      : "not as "
                                                                        "expected"),
                                     "status") +
                                Cell(device.device);
            for (const std::string& figure : device.figures) {
                cells += Cell(figure, "number");
            }
            html += Row(device.good, cells);
        }
        html += "</table>\n";
    }
    if (!verdicts_.empty()) {
        html += "<h2>The site against the plan</h2>\n<table class=\"verdicts\">\n"
                "<tr><th>verdict</th><th>device</th><th>details</th></tr>\n";
        for (const StepRow& verdict : verdicts_) {
            html += Row(verdict.good, Cell(Mark(verdict.good) + verdict.outcome, "status") +
                                          Cell(verdict.device) + Cell(verdict.words));
        }
        html += "</table>\n";
    }
    // Each device's steps under its name, as they came.
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const StepRow& step = steps_[i];
        // A new heading and table start whenever the device differs from the previous step's. A
        // device whose steps are not consecutive therefore appears under more than one heading.
        if (i == 0 || step.device != steps_[i - 1].device) {
            html += std::string(i == 0 ? "" : "</table>\n") + "<h2>" + HtmlEscaped(step.device) +
                    "</h2>\n<table class=\"steps\">\n<tr><th>outcome</th><th>time</th>"
                    "<th>command</th><th>attempts</th><th>round trip ms</th><th>answer</th>"
                    "<th>sent</th></tr>\n";
        }
        // An attempt count of 0 leaves its cell empty, and the sent bytes go in a code cell.
        html += Row(step.good,
                    Cell(Mark(step.good) + step.outcome, "status") + Cell(step.time) +
                        Cell(step.command) +
                        Cell(step.attempts > 0 ? std::to_string(step.attempts) : "", "number") +
                        Cell(step.round_trip_ms, "number") + Cell(step.words) + "<td><code>" +
                        HtmlEscaped(step.sent) + "</code></td>");
    }
    // Closes the last step table; with no steps, no table was opened.
    if (!steps_.empty()) {
        html += "</table>\n";
    }
    return html + "</body>\n</html>\n";
}

} // namespace ctl
