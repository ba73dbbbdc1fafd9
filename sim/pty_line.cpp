/*
 * Makes the pseudo-terminal that stands for the serial line and the COM symlink that names its
 * slave. PtyLine opens the master, keeps the slave open itself in raw mode at 9600, and writes to
 * the master with a bounded wait. ComLink::Create picks a COM number, skipping those taken by
 * kernel serial devices or live links, and links it to the slave path. The ComLink it returns
 * removes that link when destroyed, but only if the link still points at its target.
 */
#include "sim/pty_line.h"

#include "platform/portmap/portmap.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <system_error>

namespace sim {
namespace {

namespace fs = std::filesystem;

// When no COM number is given, the numbers 90 to 255 are tried in order; with --com, only that one
// is tried.
constexpr int kFirstAutoCom = 90;
constexpr int kLastCom = 255;
// The longest a single poll waits for room once the pseudo-terminal is full; a wait that runs out
// fails the write.
constexpr int kWriteWaitMs = 200;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// COM numbers taken by kernel serial devices.
std::set<int> KernelComs() {
    // Clearing the links leaves only kernel devices, so links left by other simulators are judged
    // by SlotAt instead. stoi reads the number after the first three characters of each entry's
    // data.
    portmap::Roots roots = portmap::DefaultRoots();
    roots.links.clear();
    std::set<int> coms;
    for (const portmap::Entry& entry : portmap::ReadPortMap(roots)) {
        coms.insert(std::stoi(entry.data.substr(3)));
    }
    return coms;
}

enum class Slot { Free, Stale, Live };

// Free means nothing is there, or its status cannot be read. Stale means a symlink whose target is
// gone. Live means anything else, a plain file included.
Slot SlotAt(const fs::path& path) {
    std::error_code ec;
    const fs::file_status link = fs::symlink_status(path, ec);
    if (ec || !fs::exists(link)) {
        return Slot::Free;
    }
    if (fs::is_symlink(link) && !fs::exists(fs::status(path, ec))) {
        return Slot::Stale;
    }
    return Slot::Live;
}

} // namespace

PtyLine::PtyLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        Fail("cannot create a pseudo-terminal");
    }
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) {
        Fail("ptsname_r");
    }
    slave_path_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0) {
        Fail("cannot open " + slave_path_);
    }
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) {
        Fail("tcgetattr " + slave_path_);
    }
    cfmakeraw(&tio);
    // The devices start at 9600; a new pseudo-terminal would say 38400, and a client that opens
    // the line without setting a rate would not be heard.
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        Fail("tcsetattr " + slave_path_);
    }
    // With a nonblocking master, Write gets EAGAIN when the line is full instead of stalling the
    // serve loop.
    if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
        Fail("fcntl O_NONBLOCK");
    }
}

PtyLine::~PtyLine() {
    if (slave_ >= 0) {
        close(slave_);
    }
    if (master_ >= 0) {
        close(master_);
    }
}

// On the first EAGAIN, Write discards the slave's unread input to make room and retries at once.
// After that, each further EAGAIN waits up to kWriteWaitMs for room. It fails on any other error
// or on a wait with no room; bytes already written stay written.
bool PtyLine::Write(std::span<const unsigned char> bytes) {
    bool discarded = false;
    while (!bytes.empty()) {
        const ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        if (!discarded) {
            tcflush(slave_, TCIFLUSH);
            discarded = true;
            continue;
        }
        pollfd pfd{master_, POLLOUT, 0};
        if (poll(&pfd, 1, kWriteWaitMs) <= 0) {
            return false;
        }
    }
    return true;
}

std::variant<ComLink, std::string> ComLink::Create(const fs::path& folder, std::optional<int> com,
                                                   const std::string& target) {
    std::error_code ec;
    // A new links folder is private: the console lists no links from a folder others may write.
    if (fs::create_directories(folder, ec)) {
        fs::permissions(folder, fs::perms::owner_all, ec);
    }
    if (ec) {
        return "cannot create " + folder.string() + ": " + ec.message();
    }
    // With a given COM number, kernel devices are not consulted; a live link or file at that
    // number is reported below instead.
    const std::set<int> kernel = com ? std::set<int>{} : KernelComs();
    const int first = com.value_or(kFirstAutoCom);
    const int last = com.value_or(kLastCom);
    for (int n = first; n <= last; ++n) {
        const fs::path path = folder / ("com" + std::to_string(n));
        if (kernel.count(n) != 0) {
            continue;
        }
        const Slot slot = SlotAt(path);
        if (slot == Slot::Live) {
            if (com) {
                std::error_code read_ec;
                const fs::path points = fs::read_symlink(path, read_ec);
                return "COM" + std::to_string(n) + " is in use: " + path.string() +
                       (read_ec ? std::string(" exists") : " -> " + points.string());
            }
            continue;
        }
        // A stale link is removed and its number reused. If symlink then fails with EEXIST,
        // something else took the path first, so the next number is tried unless --com fixed the
        // number.
        if (slot == Slot::Stale) {
            fs::remove(path, ec);
        }
        if (symlink(target.c_str(), path.c_str()) == 0) {
            return ComLink(n, path, target);
        }
        if (errno != EEXIST || com) {
            return "cannot link " + path.string() + ": " + std::strerror(errno);
        }
    }
    return "no free COM number from " + std::to_string(kFirstAutoCom) + " to " +
           std::to_string(kLastCom) + " in " + folder.string();
}

// Clearing the moved-from path makes that object's destructor leave the link alone.
ComLink::ComLink(ComLink&& other) noexcept
    : com_(other.com_), path_(std::move(other.path_)), target_(std::move(other.target_)) {
    other.path_.clear();
}

ComLink::~ComLink() {
    if (path_.empty()) {
        return;
    }
    std::error_code ec;
    // Only a link that still points at this target is removed, so a link that was replaced
    // meanwhile stays.
    if (fs::read_symlink(path_, ec) == fs::path(target_) && !ec) {
        fs::remove(path_, ec);
    }
}

} // namespace sim
