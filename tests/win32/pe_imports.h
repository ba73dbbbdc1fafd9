#pragma once
// The functions a Windows program or DLL imports, read from its file's import table (PE32 and
// PE32+), as the system's loader resolves them when it starts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace win32_test {

struct Import {
    std::string library;  // lower-case: "user32.dll"
    std::string function; // its name, or "#<ordinal>"
    bool operator==(const Import&) const = default;
};

// Nothing when the file is not a PE image or its table cannot be followed.
std::optional<std::vector<Import>> ReadImports(const std::filesystem::path& file);

} // namespace win32_test
