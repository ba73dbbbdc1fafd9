/*
 * Identifies a file on Windows by its volume serial number and 64-bit file index from
 * GetFileInformationByHandle. Each path is opened only long enough to read these. SameFile and
 * IsStandardInput compare the identities, and a file that cannot be opened or read gives false.
 */
#include "tool/same_file.h"

#include <windows.h>

#include <optional>

namespace tool {
namespace {

struct FileId {
    DWORD volume;
    DWORD high;
    DWORD low;
    bool operator==(const FileId&) const = default;
};

// GetStdHandle can give null or INVALID_HANDLE_VALUE when there is no standard input, so both are
// refused before the handle is asked.
std::optional<FileId> IdOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        GetFileInformationByHandle(handle, &info) == FALSE) {
        return std::nullopt;
    }
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Opened for no access at all, which any file allows, whoever else has it open.
std::optional<FileId> IdOf(const std::filesystem::path& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto id = IdOf(handle);
    // Closed before returning, since only the identity is kept.
    CloseHandle(handle);
    return id;
}

} // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto first = IdOf(a);
    // first is checked on its own because two empty optionals compare equal: without the check,
    // two paths that both fail would count as one file.
    return first && first == IdOf(b);
}

bool IsStandardInput(const std::filesystem::path& path) {
    const auto input = IdOf(GetStdHandle(STD_INPUT_HANDLE));
    return input && input == IdOf(path);
}

} // namespace tool
