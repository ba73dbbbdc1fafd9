#pragma once
// Whether two names reach one file, by the file's identity rather than its name (links, another
// spelling of the path, a hard link), so that a tool never writes over what it reads.

#include <filesystem>

namespace tool {

// False when either cannot be looked at (for instance when it does not exist yet).
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` is the file the process reads as its standard input.
bool IsStandardInput(const std::filesystem::path& path);

} // namespace tool
