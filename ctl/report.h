#pragma once
// What relay-ctl says: one line per step for a person, or one JSON object per step; at the end a
// table per device (steps, answered, broadcasts sent, retries, round trip minimum, median and
// maximum) and, in
// JSON, a summary. Everything also goes to the --report file when there is one.
//
//   12:00:00.020  kitchen (module 1)  power-on: answered in 18.2 ms: power-on status: on 1 3
//   12:00:00.242  hall (switch 2)  enter-settings: no answer (3 attempts)
//
//   {"time":"2026-12-11T12:00:00.020+01:00","device":"kitchen (module 1)","address":1,
//    "command":"power-on","sent":"01 FD DF 02 00 05 00 C9 17 F0","outcome":"answered",
//    "attempts":1,"round_trip_ms":18.2,"answer":"01 FD DF 02 00 05 00 C9 17 F0",
//    "words":"power-on status: on 1 3","heard":[]}

#include "ctl/handover_page.h"
#include "line/exchange.h"
#include "line/step.h"
#include "tool/output.h"
#include "tool/staged_file.h"

#include <string>
#include <vector>

namespace ctl {

class Report {
  public:
    Report(tool::Output& output, bool json) : output_(output), json_(json) {}

    // Also writes to this file (tool/staged_file.h); false when it cannot be created. A name
    // ending in .html gets the handover page (ctl/handover_page.h) instead of the lines.
    bool WriteTo(const std::string& utf8_path);
    // What the handover page says of the run at its top.
    void Describe(std::string title, std::vector<std::pair<std::string, std::string>> facts) {
        page_.Describe(std::move(title), std::move(facts));
    }
    // The report file moved into place once the run ends; false when it is incomplete (a write
    // or the move failed).
    bool CommitFile();
    // A run that did nothing: an earlier report file stays as it was.
    void AbandonFile() { file_.Abandon(); }

    // A step's frame, without sending it (--dry-run).
    void Planned(const line::Step& step);
    // A step that was run: its line, and its place in the table.
    void Done(const line::Step& step, const line::Result& result);
    // A line of its own: in JSON, {"note": text}.
    void Note(const std::string& text);
    // What a device was found to be: "door (switch 5): different: key 2: plan 1:3, site 1:4";
    // in JSON {"device": ..., "verdict": json, "details": ...}.
    void Judged(const std::string& device, const std::string& text, const std::string& json,
                const std::string& details);
    // The table per device and, in JSON, the summary.
    void Finish(int status, bool stopped);

  private:
    void Line(const std::string& text);

    struct Counts {
        int steps = 0;
        int answered = 0; // steps answered as expected
        int sent = 0;     // broadcasts, which nothing answers
        int retries = 0;
    };
    struct Tally {
        line::Kind kind;
        int address;        // the frame's: 0 for every device of the kind
        std::string device; // as the first of its steps names it
        Counts counts;
        std::vector<double> round_trips;
    };

    // The table's figures for a device, under its headings.
    static std::vector<std::string> Figures(const Tally& t);

    tool::Output& output_;
    bool json_;
    tool::StagedFile file_;
    bool html_ = false;
    HandoverPage page_;
    std::vector<Tally> devices_; // in the order they were first met, one per kind and address
    Counts total_;
};

} // namespace ctl
