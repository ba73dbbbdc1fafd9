#pragma once
// When a program first opens the line. The simulator holds the line's slave side open itself
// (sim/pty_line.h), so its master never reports a hang-up to tell a client's open by; inotify
// reports each open of the slave's device instead.

#include <string>

namespace sim {

class OpenWatch {
  public:
    // Watches `path` from now on. Throws std::runtime_error when the system refuses.
    explicit OpenWatch(const std::string& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Readable once `path` has been opened, for poll.
    int fd() const { return fd_; }

    // Whether `path` has been opened since the watch began.
    bool Opened();

  private:
    int fd_ = -1;
    bool opened_ = false;
};

} // namespace sim
