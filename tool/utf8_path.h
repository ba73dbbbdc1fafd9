#pragma once
// A path given as UTF-8 (the programs' arguments are, on every platform), as a path.

#include <filesystem>
#include <string>

namespace tool {

std::filesystem::path PathFromUtf8(const std::string& utf8);

} // namespace tool
