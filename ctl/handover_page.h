#pragma once
// The handover document: a report file whose name ends in .html is one self-contained HTML page
// (no external files, no scripts) that an installer leaves with the site: the site and the run,
// the plan's SHA-256, a row per device with its figures, and each device's steps with their
// outcomes and round trips. Statuses read in black and white too (a mark and words beside the
// colour), and a print style lays it out on A4.

#include <string>
#include <vector>

namespace ctl {

class HandoverPage {
  public:
    // What the page is about: the command run, and the facts listed at its top (name, value),
    // such as the plan, its SHA-256, the port and the time of the run.
    void Describe(std::string title, std::vector<std::pair<std::string, std::string>> facts);

    struct StepRow {
        std::string device;
        std::string time; // "14:27:03.512"
        std::string command;
        std::string outcome; // in words
        bool good = false;
        int attempts = 0;
        std::string round_trip_ms; // empty without one
        std::string words;         // what the deciding frame says, and what else was heard
        std::string sent;          // the frame, in hex
    };
    void Step(StepRow row);
    void Note(std::string text);
    void Verdict(std::string device, std::string verdict, bool good, std::string details);

    struct DeviceRow {
        std::string device;
        bool good = false;
        std::vector<std::string> figures; // under the table's headings
    };
    // The table per device, the run's last words, and whether it went as it should.
    void Finish(std::vector<std::string> headings, std::vector<DeviceRow> devices,
                std::string result, bool good);

    std::string Html() const;

  private:
    std::string title_;
    std::vector<std::pair<std::string, std::string>> facts_;
    std::vector<StepRow> steps_;
    std::vector<std::string> notes_;
    std::vector<StepRow> verdicts_; // device, verdict as outcome, details as words
    std::vector<std::string> headings_;
    std::vector<DeviceRow> devices_;
    std::string result_;
    bool good_ = false;
};

// Text made safe inside HTML elements and attribute values.
std::string HtmlEscaped(const std::string& text);

} // namespace ctl
