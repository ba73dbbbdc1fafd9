#pragma once
// A report file written under a name of its own beside its final one and moved into place once
// the run ends, so that a run that did nothing leaves an earlier file as it was, and nobody
// finds half of a new one under the final name. A path that is no regular file (/dev/null,
// /dev/stdout, a pipe) or is a symbolic link is written directly: it cannot be replaced.

#include <filesystem>
#include <fstream>
#include <string_view>

namespace tool {

class StagedFile {
  public:
    StagedFile() = default;
    ~StagedFile() { Abandon(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // False when the file cannot be created.
    bool Open(const std::filesystem::path& path);
    bool IsOpen() const { return file_.is_open(); }
    // Written and flushed at once, so that what was written is there should the program be
    // stopped. Once a write fails, none follows.
    void Write(std::string_view text);
    bool Failed() const { return failed_; }
    // Moves the file into place; false when a write or the move failed.
    bool Commit();
    // Drops what was written: an earlier file under the final name stays as it was.
    void Abandon();

  private:
    std::filesystem::path final_;
    std::filesystem::path staged_; // empty when written directly
    std::ofstream file_;
    bool failed_ = false;
};

} // namespace tool
