#include "ctl/report.h"

#include "frame/hex_text.h"
#include "tool/json.h"
#include "tool/wall_time.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace ctl {
namespace {

std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

std::string Padded(std::string text, std::size_t width, bool left) {
    if (text.size() < width) {
        text.insert(left ? text.end() : text.begin(), width - text.size(), ' ');
    }
    return text;
}

std::string HeardJson(const std::vector<Heard>& heard) {
    std::string json = "[";
    for (const Heard& frame : heard) {
        json += (json.size() > 1 ? "," : "") + std::string("{\"bytes\":\"") +
                frame::ToSpacedHex(frame.bytes) + "\",\"words\":" + tool::JsonString(frame.words) +
                "}";
    }
    return json + "]";
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct OutcomeNames {
    const char* text;
    const char* json;
};

OutcomeNames NamesOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Answered:
        return {"answered", "answered"};
    case Outcome::Other:
        return {"answered with something else", "other"};
    case Outcome::BadCrc:
        return {"answered with a bad CRC", "bad_crc"};
    case Outcome::NoAnswer:
        return {"no answer", "no_answer"};
    case Outcome::Sent:
        return {"sent", "sent"};
    case Outcome::Unconfirmed:
        return {"unconfirmed", "unconfirmed"};
    case Outcome::Failed:
        break;
    }
    return {"failed", "failed"};
}

} // namespace

bool Report::WriteTo(const std::string& utf8_path) {
    file_.open(std::filesystem::path(std::u8string(
                   reinterpret_cast<const char8_t*>(utf8_path.data()), utf8_path.size())),
               std::ios::binary | std::ios::trunc);
    return file_.is_open();
}

void Report::Line(const std::string& text) {
    output_.Line(text);
    if (file_.is_open() && !file_failed_) {
        file_ << text << '\n' << std::flush; // whole should the program be stopped
        file_failed_ = !file_.good();
    }
}

void Report::Planned(const Step& step) {
    const std::string bytes = frame::ToSpacedHex(step.bytes);
    if (json_) {
        Line("{\"device\":" + tool::JsonString(step.device) +
             ",\"command\":" + tool::JsonString(step.command) + ",\"bytes\":\"" + bytes + "\"}");
        return;
    }
    Line(step.device + "  " + step.command + ": " + bytes);
}

void Report::Done(const Step& step, const Result& result, bool shown) {
    auto tally = std::find_if(devices_.begin(), devices_.end(),
                              [&](const Tally& t) { return t.device == step.device; });
    if (tally == devices_.end()) {
        devices_.push_back({step.device, 0, 0, 0, {}});
        tally = devices_.end() - 1;
    }
    const bool good = AsExpected(result.outcome);
    ++steps_;
    ++tally->steps;
    as_expected_ += good ? 1 : 0;
    tally->as_expected += good ? 1 : 0;
    tally->retries += std::max(result.attempts - 1, 0);
    if (good && result.round_trip_ms) {
        tally->round_trips.push_back(*result.round_trip_ms);
    }
    if (!shown) {
        return;
    }

    const std::string sent = frame::ToSpacedHex(step.bytes);
    if (json_) {
        const auto address =
            step.bytes.empty() ? std::string("null") : std::to_string(step.bytes[0]);
        Line("{\"time\":\"" + tool::IsoText(result.sent_at) +
             "\",\"device\":" + tool::JsonString(step.device) + ",\"address\":" + address +
             ",\"command\":" + tool::JsonString(step.command) + ",\"sent\":\"" + sent +
             "\",\"outcome\":\"" + NamesOf(result.outcome).json +
             "\",\"attempts\":" + std::to_string(result.attempts) + ",\"round_trip_ms\":" +
             (result.round_trip_ms ? Ms(*result.round_trip_ms) : "null") + ",\"answer\":" +
             (result.answer.empty() ? "null" : "\"" + frame::ToSpacedHex(result.answer) + "\"") +
             ",\"words\":" + (result.words.empty() ? "null" : tool::JsonString(result.words)) +
             ",\"heard\":" + HeardJson(result.heard) + "}");
        return;
    }
    std::string line = tool::ClockText(result.sent_at) + "  " + step.device + "  " + step.command +
                       ": " + NamesOf(result.outcome).text;
    if (result.round_trip_ms) {
        line += " in " + Ms(*result.round_trip_ms) + " ms";
    }
    if (result.attempts > 1) {
        line += " (" + std::to_string(result.attempts) + " attempts)";
    }
    if (!result.words.empty()) {
        line += ": " + result.words;
    }
    if (result.outcome == Outcome::Unconfirmed) {
        line += "; the device may listen at its old rate or at the new one";
    }
    Line(line);
    for (const Heard& heard : result.heard) {
        Line("              also heard: " + heard.words + " | " + frame::ToSpacedHex(heard.bytes));
    }
}

void Report::Note(const std::string& text) {
    Line(json_ ? "{\"note\":" + tool::JsonString(text) + "}" : text);
}

void Report::Finish(int status, bool stopped) {
    if (json_) {
        std::string devices;
        for (const Tally& t : devices_) {
            std::string trips = "null";
            if (!t.round_trips.empty()) {
                const auto [low, high] =
                    std::minmax_element(t.round_trips.begin(), t.round_trips.end());
                trips = "{\"min\":" + Ms(*low) + ",\"median\":" + Ms(Median(t.round_trips)) +
                        ",\"max\":" + Ms(*high) + "}";
            }
            devices += (devices.empty() ? "" : ",") + std::string("{\"device\":") +
                       tool::JsonString(t.device) + ",\"steps\":" + std::to_string(t.steps) +
                       ",\"answered\":" + std::to_string(t.as_expected) +
                       ",\"retries\":" + std::to_string(t.retries) + ",\"round_trip_ms\":" + trips +
                       "}";
        }
        Line("{\"summary\":{\"steps\":" + std::to_string(steps_) + ",\"answered\":" +
             std::to_string(as_expected_) + ",\"stopped\":" + (stopped ? "true" : "false") +
             ",\"status\":" + std::to_string(status) + "},\"devices\":[" + devices + "]}");
        return;
    }
    if (devices_.empty()) {
        return;
    }
    std::size_t width = 6;
    for (const Tally& t : devices_) {
        width = std::max(width, t.device.size());
    }
    Line(Padded("device", width, true) +
         "  steps  answered  retries  round trip ms: min  median     max");
    for (const Tally& t : devices_) {
        std::string trips;
        if (!t.round_trips.empty()) {
            const auto [low, high] =
                std::minmax_element(t.round_trips.begin(), t.round_trips.end());
            trips = Padded(Ms(*low), 19, false) + Padded(Ms(Median(t.round_trips)), 8, false) +
                    Padded(Ms(*high), 8, false);
        } else {
            trips = Padded("-", 19, false) + Padded("-", 8, false) + Padded("-", 8, false);
        }
        Line(Padded(t.device, width, true) + Padded(std::to_string(t.steps), 7, false) +
             Padded(std::to_string(t.as_expected), 10, false) +
             Padded(std::to_string(t.retries), 9, false) + trips);
    }
    Line(std::to_string(as_expected_) + " of " + std::to_string(steps_) + " steps as expected" +
         (stopped ? "; stopped before the end" : ""));
}

} // namespace ctl
