#pragma once
// The console's text is UTF-8; the window's is UTF-16.

#include <string>
#include <string_view>

namespace ui::win32 {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// The window's text as the log engine reads it: UTF-16 on both sides.
inline std::u16string_view AsUtf16(const wchar_t* text, std::size_t length) {
    return {reinterpret_cast<const char16_t*>(text), length};
}

} // namespace ui::win32
