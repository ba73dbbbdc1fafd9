#pragma once
// A path given as UTF-8 (the programs' arguments are, on every platform), as a path, and back.

#include <filesystem>
#include <string>

namespace tool {

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace tool
