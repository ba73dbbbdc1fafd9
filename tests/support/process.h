#pragma once
// A program of this build run as a child process with a runtime folder of the test's own
// (XDG_RUNTIME_DIR, where the port map's links live): its standard output read line by line,
// its standard error kept, a watchdog against a hang on every wait.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace test_support {

// Against a hang only: nothing here should take more than a fraction of this.
inline constexpr auto kProcessWatchdog = std::chrono::seconds(60);

class Process {
  public:
    // With `stderr_columns`, its standard error is a terminal that many columns wide.
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& runtime_dir, unsigned short stderr_columns = 0) {
        std::vector<std::string> env;
        env.reserve(64);
        for (char** e = environ; *e != nullptr; ++e) {
            if (!std::string_view(*e).starts_with("XDG_RUNTIME_DIR=")) {
                env.emplace_back(*e);
            }
        }
        env.push_back("XDG_RUNTIME_DIR=" + runtime_dir.string());
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argv_ptrs;
        std::vector<char*> env_ptrs;
        argv_ptrs.reserve(argv.size() + 1);
        env_ptrs.reserve(env.size() + 1);
        for (auto& a : argv) {
            argv_ptrs.push_back(a.data());
        }
        for (auto& e : env) {
            env_ptrs.push_back(e.data());
        }
        argv_ptrs.push_back(nullptr);
        env_ptrs.push_back(nullptr);
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 ||
            (stderr_columns > 0 ? !Terminal(stderr_columns, err) : pipe2(err, O_CLOEXEC) != 0)) {
            throw std::runtime_error("pipe2 or a pseudo-terminal");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            execve(argv_ptrs[0], argv_ptrs.data(), env_ptrs.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
        fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The next line of its standard output, without the line break; nullopt at its end or when
    // none comes before the watchdog.
    std::optional<std::string> ReadLine() {
        const auto deadline = std::chrono::steady_clock::now() + kProcessWatchdog;
        while (true) {
            if (const std::size_t end = out_text_.find('\n', read_at_); end != std::string::npos) {
                std::string line = out_text_.substr(read_at_, end - read_at_);
                read_at_ = end + 1;
                return line;
            }
            if (!Take(out_, out_text_, deadline)) {
                return std::nullopt;
            }
        }
    }

    // Its complete lines of standard output so far, read without waiting.
    std::vector<std::string> Lines() {
        Drain();
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = out_text_.find('\n', at)) != std::string::npos;
             at = end + 1) {
            lines.push_back(out_text_.substr(at, end - at));
        }
        return lines;
    }

    pid_t Pid() const { return pid_; }
    void Signal(int signal) { kill(pid_, signal); }

    // Its exit status once it has ended, with everything it wrote; -1 if it is still running
    // after the watchdog (it is killed then).
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + kProcessWatchdog;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return -1;
            }
            Drain();
            usleep(10 * 1000);
        }
        pid_ = -1;
        Drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // All it wrote so far (after Wait: all it wrote).
    const std::string& Stdout() {
        Drain();
        return out_text_;
    }
    const std::string& Stderr() {
        Drain();
        return err_text_;
    }

  private:
    // A pseudo-terminal `columns` wide: its master in ends[0], its other side in ends[1].
    static bool Terminal(unsigned short columns, int ends[2]) {
        ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) {
            return false;
        }
        ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        return ends[1] >= 0 && ioctl(ends[0], TIOCSWINSZ, &size) == 0;
    }

    // Reads what waits on `fd`, waiting for it until `deadline`; false at its end or then.
    static bool Take(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd pfd{fd, POLLIN, 0};
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            return false;
        }
        into.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    void Drain() {
        char chunk[4096];
        for (ssize_t n; (n = read(out_, chunk, sizeof chunk)) > 0;) {
            out_text_.append(chunk, static_cast<std::size_t>(n));
        }
        for (ssize_t n; (n = read(err_, chunk, sizeof chunk)) > 0;) {
            err_text_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::size_t read_at_ = 0; // where ReadLine goes on in out_text_
    std::string err_text_;
};

} // namespace test_support
