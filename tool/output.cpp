#include "tool/output.h"

#include "tool/display_width.h"

namespace tool {
namespace {

// A terminal whose width cannot be read is taken to be as wide as the classic one.
constexpr std::size_t kDefaultColumns = 80;

} // namespace

void StreamOutput::Line(std::string_view text) {
    if (out_.IsTerminal()) {
        HideStatus(); // the same terminal, most likely
    }
    if (!out_.Write(std::string(text) + line_end_)) {
        failed_ = true;
    }
}

void StreamOutput::Error(std::string_view text) {
    HideStatus();
    err_.Write(std::string(text) + line_end_);
}

// A character in the last column would move the cursor to the next row in a Windows console
// (and leave some terminals waiting to), where a carriage return no longer reaches the line.
std::size_t StreamOutput::StatusWidth() const {
    if (!err_.IsTerminal()) {
        return 0;
    }
    const std::size_t columns = err_.Columns();
    return (columns > 0 ? columns : kDefaultColumns) - 1;
}

void StreamOutput::Status(std::string_view text) {
    const std::size_t width = StatusWidth();
    if (width == 0) {
        return;
    }
    text = CutToWidth(text, width);
    if (text.empty()) {
        HideStatus(); // the cursor back at the start of the row for whatever comes next
        return;
    }
    if (text == status_) {
        return;
    }
    // Carriage return and spaces draw over the old line on any terminal, a Windows 7 console
    // window included, where escape sequences do not work.
    std::string redraw = "\r" + std::string(text);
    if (const std::size_t shown = DisplayWidth(text), before = DisplayWidth(status_);
        shown < before) {
        redraw += std::string(before - shown, ' ');
    }
    err_.Write(redraw);
    status_ = text;
}

void StreamOutput::HideStatus() {
    if (status_.empty()) {
        return;
    }
    err_.Write("\r" + std::string(DisplayWidth(status_), ' ') + "\r");
    status_.clear();
}

} // namespace tool
