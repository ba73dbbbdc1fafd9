/*
 * Reads a file in chunks of at most 64 KiB through the ByteInput interface; OpenFile hands one out
 * only once its stream has opened.
 */
#include "monitor/input.h"

#include "tool/utf8_path.h"

#include <fstream>

namespace monitor {
namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;

class FileInput final : public ByteInput {
  public:
    explicit FileInput(const std::filesystem::path& path) : file_(path, std::ios::binary) {}
    bool IsOpen() const { return file_.is_open(); }

    // The wait is ignored because a file holds all its bytes. gcount trims the buffer to what
    // came, and a read that brings nothing, at the end or on failure, is reported as the end.
    std::optional<std::vector<std::uint8_t>> Read(std::chrono::milliseconds) override {
        std::vector<std::uint8_t> bytes(kChunk);
        file_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(kChunk));
        bytes.resize(static_cast<std::size_t>(file_.gcount()));
        if (bytes.empty()) {
            return std::nullopt;
        }
        return bytes;
    }

  private:
    std::ifstream file_;
};

} // namespace

std::unique_ptr<ByteInput> OpenFile(const std::string& utf8_path) {
    auto input = std::make_unique<FileInput>(tool::PathFromUtf8(utf8_path));
    if (!input->IsOpen()) {
        return nullptr;
    }
    return input;
}

} // namespace monitor
