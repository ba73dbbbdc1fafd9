#pragma once
// A program of this build as a child process (relay-bus-sim, relay-bus-monitor), its standard
// output read without blocking, line by line, while the test runs the window's event loop.

#include "tests/support/window_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace e2e {

class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(all.size() + 1);
        for (auto& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        if (spawned != 0) {
            close(out_);
            throw std::runtime_error("cannot start " + all[0]);
        }
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Its complete lines of output so far.
    const std::vector<std::string>& Lines() {
        char chunk[4096];
        ssize_t n;
        while ((n = read(out_, chunk, sizeof chunk)) > 0) {
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            lines_.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return lines_;
    }

    // Waits (running the event loop) until it has written `line`.
    bool WaitForLine(const std::string& line) {
        return QTest::qWaitFor([&] { return std::ranges::find(Lines(), line) != Lines().end(); },
                               test_support::kWatchdogMs);
    }

    // Waits until it has the file at `path` open.
    bool WaitUntilItHolds(const std::filesystem::path& path) {
        const std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
        return QTest::qWaitFor(
            [&] {
                std::error_code ec;
                for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
                    if (std::filesystem::read_symlink(fd.path(), ec) == path) {
                        return true;
                    }
                }
                return false;
            },
            test_support::kWatchdogMs);
    }

    // Sends `signal`, then gives the exit status; nullopt when it did not end on its own.
    std::optional<int> Stop(int signal = SIGTERM) {
        kill(pid_, signal);
        int status = 0;
        for (int waited = 0; waited < test_support::kWatchdogMs; waited += 10) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                Lines();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10 * 1000);
        }
        return std::nullopt;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

} // namespace e2e
