/*
 * Converts between UTF-8, code points and UTF-16. DecodeUtf8 is the one reader: Utf16FromUtf8
 * builds on it, while AppendAsUtf8 joins surrogate pairs and writes each code point through
 * EncodeUtf8. Malformed input becomes U+FFFD rather than failing, so any byte string decodes.
 */
#include "frame/utf8.h"

namespace frame {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

} // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count bounds the output.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
            min = 0x10000;
        } else {
            // A stray continuation byte, or a lead byte of 0xF8 or above, becomes one replacement,
            // and reading moves on by one byte.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // All continuation bytes must lie inside the text before any of them is read.
        bool valid = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(text[i + k]);
            valid = IsContinuation(cb);
            c = (c << 6) | (cb & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates. Only the lead byte is
        // skipped, so C0 80 (value 0, below min 0x80) gives two replacements, since 0x80 then
        // fails on its own.
        if (!valid || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Picks the length by range. U+3000 is below 0x10000, so it becomes E3 80 80.
std::string EncodeUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char32_t c : DecodeUtf8(text)) {
        // Code points above the BMP become a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D then 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

void AppendAsUtf8(std::u16string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c); // the common case, kept short
            continue;
        }
        // A high surrogate joins only with a following low one, and ++i then consumes that low
        // unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        out += EncodeUtf8(c);
    }
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    AppendAsUtf8(text, out);
    return out;
}

} // namespace frame
