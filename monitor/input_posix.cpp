#include "monitor/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace monitor {
namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;

// Waits for standard input with poll, so a pause on a live pipe lets time pass for the gap rule.
class PollingInput final : public ByteInput {
  public:
    std::optional<std::vector<std::uint8_t>> Read(std::chrono::milliseconds wait) override {
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (ready <= 0) {
            return std::vector<std::uint8_t>{};
        }
        std::vector<std::uint8_t> bytes(kChunk);
        const ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return std::vector<std::uint8_t>{};
        }
        if (n <= 0) {
            return std::nullopt;
        }
        bytes.resize(static_cast<std::size_t>(n));
        return bytes;
    }
};

} // namespace

std::unique_ptr<ByteInput> StandardInput() {
    return std::make_unique<PollingInput>();
}

} // namespace monitor
