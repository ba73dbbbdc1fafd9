/*
 * Compares files by device and inode number from stat, which follows symbolic links, so two
 * spellings or links of one file match.
 */
#include "tool/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tool {
namespace {

bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    // Either stat failing, such as for a file not yet created, gives false before the numbers are
    // compared.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && Same(first, second);
}

bool IsStandardInput(const std::filesystem::path& path) {
    struct stat input {};
    struct stat file {};
    // Standard input is read with fstat, so a pipe or terminal is compared by its own identity.
    return fstat(STDIN_FILENO, &input) == 0 && stat(path.c_str(), &file) == 0 && Same(input, file);
}

} // namespace tool
