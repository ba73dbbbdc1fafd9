#pragma once
// What a result code of the serial library means, in words for a tool's messages.

#include <string>

namespace tool {

// "code -3, busy: another program has the port open"; "code 1" for a code this program's
// library does not speak (another library's codes may differ).
std::string CodeText(int code);

} // namespace tool
