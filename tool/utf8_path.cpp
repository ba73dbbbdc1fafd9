/*
 * Converts between UTF-8 std::string and std::filesystem::path through u8string, so bytes are
 * taken as UTF-8.
 */
#include "tool/utf8_path.h"

namespace tool {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

} // namespace tool
