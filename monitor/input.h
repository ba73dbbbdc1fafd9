#pragma once
// Bytes from a file or from standard input, in the pieces they come in.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace monitor {

class ByteInput {
  public:
    virtual ~ByteInput() = default;
    // What has come, waiting at most `wait` when nothing has (a file never waits): empty when
    // nothing came in that time, nullopt at the end of the input.
    virtual std::optional<std::vector<std::uint8_t>> Read(std::chrono::milliseconds wait) = 0;
};

// The file, or nullptr when it cannot be opened.
std::unique_ptr<ByteInput> OpenFile(const std::string& utf8_path);

std::unique_ptr<ByteInput> StandardInput();

} // namespace monitor
