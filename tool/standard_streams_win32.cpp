#include "frame/utf8.h"
#include "tool/output.h"

#include <windows.h>

#include <string>

namespace tool {
namespace {

// A console window gets UTF-16 through WriteConsoleW, which shows every character its font has
// whatever the code page (Windows 7 included); a file or a pipe gets the UTF-8 bytes.
class HandleStream final : public Stream {
  public:
    explicit HandleStream(DWORD which) : handle_(GetStdHandle(which)) {
        DWORD mode = 0;
        console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
                   GetConsoleMode(handle_, &mode) != FALSE;
    }
    bool Write(std::string_view text) override {
        if (text.empty()) {
            return true;
        }
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
            return false;
        }
        DWORD written = 0;
        if (!console_) {
            const auto size = static_cast<DWORD>(text.size());
            return WriteFile(handle_, text.data(), size, &written, nullptr) != FALSE &&
                   written == size;
        }
        const std::u16string wide = frame::Utf16FromUtf8(text);
        return WriteConsoleW(handle_, reinterpret_cast<const wchar_t*>(wide.data()),
                             static_cast<DWORD>(wide.size()), &written, nullptr) != FALSE;
    }
    bool IsTerminal() const override { return console_; }
    // The screen buffer's width: where the console wraps a line.
    std::size_t Columns() const override {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!console_ || GetConsoleScreenBufferInfo(handle_, &info) == FALSE ||
            info.dwSize.X <= 0) {
            return 0;
        }
        return static_cast<std::size_t>(info.dwSize.X);
    }

  private:
    HANDLE handle_;
    bool console_ = false;
};

} // namespace

Stream& StandardOutput() {
    static HandleStream stream(STD_OUTPUT_HANDLE);
    return stream;
}

Stream& StandardError() {
    static HandleStream stream(STD_ERROR_HANDLE);
    return stream;
}

} // namespace tool
