/*
 * Converts bytes to and from the spaced upper-case hex text users see. Output goes through
 * AppendHexText, which grows the string once and writes two digits per byte. ToSpacedHex drops the
 * final space. Parsing and trimming work on code points from DecodeUtf8, so an ideographic space
 * or any non-ASCII character counts as one character.
 */
#include "frame/hex_text.h"

#include "frame/utf8.h"

namespace frame {

namespace {

constexpr char32_t kIdeographicSpace = 0x3000;

bool IsBlank(char32_t c) {
    return c == U' ' || c == kIdeographicSpace;
}

std::u32string TrimBlanks(std::u32string chars) {
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && IsBlank(chars[begin])) {
        ++begin;
    }
    // Stops at begin, so a text of blanks only trims to the empty string.
    while (end > begin && IsBlank(chars[end - 1])) {
        --end;
    }
    return chars.substr(begin, end - begin);
}

} // namespace

std::string ToHexText(std::span<const std::uint8_t> bytes) {
    std::string text;
    AppendHexText(bytes, text);
    return text;
}

std::string ToSpacedHex(std::span<const std::uint8_t> bytes) {
    std::string text = ToHexText(bytes);
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

void AppendHexText(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::size_t start = out.size();
    // Resizing with spaces leaves every third character already a separator. For {0x0A, 0xFF} six
    // characters are added and the loop fills four of them, giving "0A FF ".
    out.resize(start + bytes.size() * 3, ' ');
    char* to = out.data() + start;
    for (std::uint8_t b : bytes) {
        to[0] = kHexDigits[b >> 4];
        to[1] = kHexDigits[b & 0x0F];
        to += 3;
    }
}

std::string TrimBlanks(std::string_view text) {
    std::string out;
    for (char32_t c : TrimBlanks(DecodeUtf8(text))) {
        out += EncodeUtf8(c);
    }
    return out;
}

std::vector<std::uint8_t> ParseHexText(std::string_view text, const HexErrorReporter& report) {
    std::u32string digits;
    for (char32_t c : TrimBlanks(DecodeUtf8(text))) {
        if (c == U' ') {
            continue;
        }
        // Lower-case letters are raised so that HexTextDigit, which takes upper case only, accepts
        // them. Only ASCII spaces are skipped, so an ideographic space inside the text stays and
        // is reported as invalid.
        digits += (c >= U'a' && c <= U'z') ? c - (U'a' - U'A') : c;
    }
    // Characters are counted as characters, so a non-ASCII one counts once.
    if (digits.size() % 2 != 0) {
        report(kOddLengthMessage, kHexErrorTitle);
        return {};
    }
    std::vector<std::uint8_t> bytes(digits.size() / 2);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char32_t first = digits[2 * k];
        const char32_t second = digits[2 * k + 1];
        const int high = HexTextDigit(first);
        // The second digit is read only when the first is valid, so the message names the first
        // bad character of the pair.
        const int low = high < 0 ? -1 : HexTextDigit(second);
        if (low < 0) {
            report(std::string(kInvalidCharacterMessage) + EncodeUtf8(high < 0 ? first : second),
                   kHexErrorTitle);
            return {};
        }
        // For "3f", the digits '3' and 'F' give 3 * 16 + 15 = 0x3F.
        bytes[k] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

} // namespace frame
