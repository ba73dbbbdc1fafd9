#pragma once
// JSON text for the monitor's lines.

#include <string>
#include <string_view>

namespace tool {

// The text as a JSON string, quotes included; UTF-8 passes through.
std::string JsonString(std::string_view text);

} // namespace tool
