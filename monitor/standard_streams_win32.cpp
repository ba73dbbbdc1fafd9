#include "monitor/output.h"

#include <windows.h>

#include <string>

namespace monitor {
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
    void Write(std::string_view text) override {
        if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE || text.empty()) {
            return;
        }
        DWORD written = 0;
        if (!console_) {
            WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            return;
        }
        const int size = static_cast<int>(text.size());
        const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
        WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
    bool IsTerminal() const override { return console_; }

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

} // namespace monitor
