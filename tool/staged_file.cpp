/*
 * Writes a report into a hidden file beside its target, tagged with a random 64-bit hex number,
 * then renames it over the target on Commit or deletes it on Abandon. An existing target that is a
 * symbolic link or not a regular file is opened and written directly instead. Open decides which
 * path `staged_` holds. Write appends until the first failure. Commit and Abandon close the
 * stream, and the destructor's Abandon drops any staged file not yet committed.
 */
#include "tool/staged_file.h"

#include <cstdint>
#include <random>
#include <system_error>

namespace tool {
namespace {

// ".report.txt.1f2e3d4c5b6a7980.partial" beside "report.txt": hidden, and never another run's.
std::filesystem::path StagedName(const std::filesystem::path& path) {
    std::random_device random;
    // random() yields unsigned int, so the first draw is widened to 64 bits before the shift.
    const std::uint64_t tag = (std::uint64_t{random()} << 32) | random();
    char hex[17];
    for (int i = 15; i >= 0; --i) {
        // Fills from the right: hex[15] takes the lowest four bits, so a tag of 0x1f ends in "1f"
        // after fourteen leading zeros.
        hex[i] = "0123456789abcdef"[(tag >> (4 * (15 - i))) & 0xF];
    }
    hex[16] = '\0';
    std::filesystem::path name(".");
    name += path.filename();
    name += std::string(".") + hex + ".partial";
    // The staged file sits in the target's own directory, so Commit's rename stays within one file
    // system.
    return path.parent_path() / name;
}

bool WrittenDirectly(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // A missing path, or one whose status cannot be read, is staged.
    return !error && std::filesystem::exists(status) &&
           (std::filesystem::is_symlink(status) || !std::filesystem::is_regular_file(status));
}

} // namespace

bool StagedFile::Open(const std::filesystem::path& path) {
    final_ = path;
    staged_ = WrittenDirectly(path) ? std::filesystem::path() : StagedName(path);
    // A direct target is truncated at once; a staged one leaves the target untouched until Commit.
    file_.open(staged_.empty() ? final_ : staged_, std::ios::binary | std::ios::trunc);
    if (!file_.is_open()) {
        staged_.clear();
    }
    return file_.is_open();
}

void StagedFile::Write(std::string_view text) {
    if (!file_.is_open() || failed_) {
        return;
    }
    file_ << text << std::flush;
    failed_ = !file_.good();
}

bool StagedFile::Commit() {
    if (!file_.is_open()) {
        // Never opened, or already committed or abandoned: only an earlier write failure is
        // reported.
        return !failed_;
    }
    file_.close();
    // Closing can still fail while writing buffered bytes, and that counts as a failed write.
    failed_ = failed_ || file_.fail();
    if (staged_.empty()) {
        return !failed_;
    }
    std::error_code error;
    std::filesystem::rename(staged_, final_, error);
    if (error) {
        failed_ = true;
        // No partial file is left behind when the move fails.
        std::filesystem::remove(staged_, error);
    }
    staged_.clear();
    return !failed_;
}

void StagedFile::Abandon() {
    if (!file_.is_open()) {
        return;
    }
    file_.close();
    if (!staged_.empty()) {
        std::error_code error;
        std::filesystem::remove(staged_, error);
        staged_.clear();
    }
}

} // namespace tool
