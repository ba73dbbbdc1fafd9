// A file is known by what it is, not by how it is named: a tool refuses to write over its input
// whatever name reaches it.

#include "tests/support/temp_folder.h"
#include "tool/same_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Identity, not spelling, decides the result. A hard link, a path through "sub/.." and a symbolic
// link all name record.txt. A different file with the same contents does not, and a missing path
// matches nothing, not even itself.
TEST(SameFile, KnowsAFileByItsIdentityWhateverTheName) {
    const test_support::TempFolder folder("same_file");
    const fs::path file = folder.path() / "record.txt";
    const fs::path other = folder.path() / "other.txt";
    std::ofstream(file) << "a";
    std::ofstream(other) << "a";
    // The hard link shares record.txt's identity, while other.txt has equal bytes but a separate
    // identity.
    fs::create_hard_link(file, folder.path() / "hard.txt");
    // "sub" has to exist so the path through it and ".." leads back to the folder.
    fs::create_directory(folder.path() / "sub");

    EXPECT_TRUE(tool::SameFile(file, file));
    EXPECT_TRUE(tool::SameFile(file, folder.path() / "hard.txt"));
    EXPECT_TRUE(tool::SameFile(file, folder.path() / "sub" / ".." / "record.txt"));
    EXPECT_FALSE(tool::SameFile(file, other));
    EXPECT_FALSE(tool::SameFile(file, folder.path() / "missing.txt"));
    // Two equal names still fail when no file stands behind them.
    EXPECT_FALSE(tool::SameFile(folder.path() / "missing.txt", folder.path() / "missing.txt"));
#ifndef _WIN32
    // The symbolic link is checked only outside Windows.
    fs::create_symlink(file, folder.path() / "link.txt");
    EXPECT_TRUE(tool::SameFile(folder.path() / "link.txt", file));
#endif
}

// Standard input replaced by a file for the test's length.
class StandardInputFrom {
  public:
    // Off Windows, dup keeps the old descriptor 0 and dup2 puts the opened file in its place; the
    // extra descriptor is then closed. On Windows, the process's standard input handle is swapped
    // for the file's.
    explicit StandardInputFrom(const fs::path& path) {
#ifdef _WIN32
        saved_ = GetStdHandle(STD_INPUT_HANDLE);
        file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
        SetStdHandle(STD_INPUT_HANDLE, file_);
#else
        saved_ = dup(STDIN_FILENO);
        const int fd = open(path.c_str(), O_RDONLY);
        dup2(fd, STDIN_FILENO);
        close(fd);
#endif
    }
    // Puts back the saved standard input, then releases what the constructor kept: the file handle
    // on Windows, the duplicate descriptor elsewhere.
    ~StandardInputFrom() {
#ifdef _WIN32
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        CloseHandle(file_);
#else
        dup2(saved_, STDIN_FILENO);
        close(saved_);
#endif
    }
    // Copying is deleted so the saved input is restored exactly once.
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

  private:
#ifdef _WIN32
    HANDLE saved_;
    HANDLE file_;
#else
    int saved_;
#endif
};

// Standard input stays on input.txt until `redirected` goes at the end of the test. Only that file
// matches, while an unrelated file and a missing one do not.
TEST(SameFile, KnowsTheFileBehindStandardInput) {
    const test_support::TempFolder folder("same_file");
    const fs::path input = folder.path() / "input.txt";
    std::ofstream(input) << "a";
    std::ofstream(folder.path() / "other.txt") << "a";
    const StandardInputFrom redirected(input);
    EXPECT_TRUE(tool::IsStandardInput(input));
    EXPECT_FALSE(tool::IsStandardInput(folder.path() / "other.txt"));
    EXPECT_FALSE(tool::IsStandardInput(folder.path() / "missing.txt"));
}

} // namespace
