#include "tool/output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace tool {
namespace {

class FileStream final : public Stream {
  public:
    FileStream(std::FILE* file, int fd) : file_(file), fd_(fd), terminal_(isatty(fd) == 1) {}
    bool Write(std::string_view text) override {
        const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
        // A line is seen as soon as it is heard, through a pipe too; a full disk shows here.
        return std::fflush(file_) == 0 && written;
    }
    bool IsTerminal() const override { return terminal_; }
    std::size_t Columns() const override {
        winsize size{};
        if (!terminal_ || ioctl(fd_, TIOCGWINSZ, &size) != 0) {
            return 0;
        }
        return size.ws_col;
    }

  private:
    std::FILE* file_;
    int fd_;
    bool terminal_;
};

} // namespace

Stream& StandardOutput() {
    static FileStream stream(stdout, STDOUT_FILENO);
    return stream;
}

Stream& StandardError() {
    static FileStream stream(stderr, STDERR_FILENO);
    return stream;
}

} // namespace tool
