#include "monitor/output.h"

#include <unistd.h>

#include <cstdio>

namespace monitor {
namespace {

class FileStream final : public Stream {
  public:
    FileStream(std::FILE* file, int fd) : file_(file), terminal_(isatty(fd) == 1) {}
    void Write(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_); // a line is seen as soon as it is heard, through a pipe too
    }
    bool IsTerminal() const override { return terminal_; }

  private:
    std::FILE* file_;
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

} // namespace monitor
