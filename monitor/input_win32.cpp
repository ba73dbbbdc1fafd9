#include "monitor/input.h"

#include <windows.h>

namespace monitor {
namespace {

constexpr DWORD kChunk = 64 * 1024;

// Reads standard input as it comes; a pipe on Windows cannot be waited on with a time limit, so
// time passes for the gap rule only when bytes arrive.
class BlockingInput final : public ByteInput {
  public:
    std::optional<std::vector<std::uint8_t>> Read(std::chrono::milliseconds) override {
        std::vector<std::uint8_t> bytes(kChunk);
        DWORD read = 0;
        if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), bytes.data(), kChunk, &read, nullptr) ||
            read == 0) {
            return std::nullopt;
        }
        bytes.resize(read);
        return bytes;
    }
};

} // namespace

std::unique_ptr<ByteInput> StandardInput() {
    return std::make_unique<BlockingInput>();
}

} // namespace monitor
