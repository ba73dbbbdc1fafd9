#pragma once
// The program's body, given its arguments (after the program name) as UTF-8.

#include <string>
#include <vector>

namespace monitor {

int Main(const std::vector<std::string>& args);

} // namespace monitor
