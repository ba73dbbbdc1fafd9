#pragma once
// Text set in a column of a table: padded with spaces to the column's width in terminal columns
// (tool/display_width.h), never cut.

#include <cstddef>
#include <string>

namespace tool {

std::string PadRight(std::string text, std::size_t width);
std::string PadLeft(std::string text, std::size_t width);

} // namespace tool
