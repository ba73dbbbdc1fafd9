#include "sim/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

OpenWatch::OpenWatch(const std::string& path) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
        const std::string why = std::strerror(errno);
        if (fd_ >= 0) {
            close(fd_);
        }
        throw std::runtime_error("cannot watch " + path + " for opens: " + why);
    }
}

OpenWatch::~OpenWatch() {
    close(fd_);
}

bool OpenWatch::Opened() {
    // Only the watch's own events come here, each an open: any of them will do.
    alignas(inotify_event) char events[4096];
    if (!opened_ && read(fd_, events, sizeof events) > 0) {
        opened_ = true;
    }
    return opened_;
}

} // namespace sim
