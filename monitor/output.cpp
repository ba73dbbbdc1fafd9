#include "monitor/output.h"

namespace monitor {

void StreamOutput::Line(std::string_view text) {
    if (out_.IsTerminal()) {
        HideStatus(); // the same terminal, most likely
    }
    out_.Write(std::string(text) + line_end_);
}

void StreamOutput::Error(std::string_view text) {
    HideStatus();
    err_.Write(std::string(text) + line_end_);
}

void StreamOutput::Status(std::string_view text) {
    if (!err_.IsTerminal() || text == status_) {
        return;
    }
    // Carriage return and spaces draw over the old line on any terminal, a Windows 7 console
    // window included, where escape sequences do not work.
    std::string redraw = "\r" + std::string(text);
    if (text.size() < status_.size()) {
        redraw += std::string(status_.size() - text.size(), ' ');
    }
    err_.Write(redraw);
    status_ = text;
}

void StreamOutput::HideStatus() {
    if (status_.empty()) {
        return;
    }
    err_.Write("\r" + std::string(status_.size(), ' ') + "\r");
    status_.clear();
}

} // namespace monitor
