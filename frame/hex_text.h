#pragma once
// Bytes as the user sees them: two upper-case hex digits and one space per byte.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// The digits ToHexText writes, by value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// "0A FF " for {0x0A, 0xFF}: exactly three characters per byte, the last space included.
std::string ToHexText(std::span<const std::uint8_t> bytes);
// The same, after what `out` holds: a caller that reuses `out` allocates nothing.
void AppendHexText(std::span<const std::uint8_t> bytes, std::string& out);
// "0A FF": the same digits without the space after the last byte, as the tools print bytes.
std::string ToSpacedHex(std::span<const std::uint8_t> bytes);

// The value of a digit as ToHexText writes it (upper case only), or -1.
template <typename Char> constexpr int HexTextDigit(Char c) {
    if (c >= Char('0') && c <= Char('9')) {
        return static_cast<int>(c - Char('0'));
    }
    if (c >= Char('A') && c <= Char('F')) {
        return static_cast<int>(c - Char('A')) + 10;
    }
    return -1;
}

// Reads back text that is exactly ToHexText of one or more bytes, into `out` (room for
// text.size() / 3 bytes). Any other text, the empty one included, gives false; `out` may then
// hold part of a result. Any character type, so that UTF-16 text is read as it stands.
template <typename Char>
bool ReadExactHexText(std::basic_string_view<Char> text, std::uint8_t* out) {
    if (text.empty() || text.size() % 3 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const int high = HexTextDigit(text[i]);
        const int low = HexTextDigit(text[i + 1]);
        if (high < 0 || low < 0 || text[i + 2] != Char(' ')) {
            return false;
        }
        *out++ = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// Shows one parser message to the user (text, title) and returns when it has been seen.
using HexErrorReporter = std::function<void(const std::string& text, const std::string& title)>;

inline constexpr const char* kHexErrorTitle = "错误";
inline constexpr const char* kOddLengthMessage = "十六进制数据长度必须是偶数";
inline constexpr const char* kInvalidCharacterMessage = "无效的十六进制字符: ";

// Reads hex text back into bytes: digits in any grouping, either case, ASCII spaces anywhere,
// ideographic spaces only at the ends. On a malformed text it reports exactly one message
// through `report` before returning, and returns nothing; an empty or blanks-only text gives
// nothing and no message.
std::vector<std::uint8_t> ParseHexText(std::string_view text, const HexErrorReporter& report);

// The text without ASCII and ideographic spaces at either end.
std::string TrimBlanks(std::string_view text);

} // namespace frame
