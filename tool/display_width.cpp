#include "tool/display_width.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tool {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Combining marks (the blocks of them, and the common ones in other scripts' blocks),
// zero-width spaces and joiners, variation selectors.
constexpr std::array kNoWidth{
    Range{0x0300, 0x036F},   Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x0610, 0x061A},
    Range{0x064B, 0x065F},   Range{0x0900, 0x0903}, Range{0x093A, 0x094F}, Range{0x0E31, 0x0E31},
    Range{0x0E34, 0x0E3A},   Range{0x0E47, 0x0E4E}, Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF},
    Range{0x200B, 0x200F},   Range{0x2060, 0x2064}, Range{0x20D0, 0x20FF}, Range{0x302A, 0x302F},
    Range{0x3099, 0x309A},   Range{0xFE00, 0xFE0F}, Range{0xFE20, 0xFE2F}, Range{0xFEFF, 0xFEFF},
    Range{0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters: Hangul Jamo, CJK, kana, Hangul syllables,
// fullwidth forms, and the emoji presented wide.
constexpr std::array kWide{
    Range{0x1100, 0x115F},   Range{0x2E80, 0x303E},   Range{0x3041, 0x33FF},
    Range{0x3400, 0x4DBF},   Range{0x4E00, 0x9FFF},   Range{0xA000, 0xA4CF},
    Range{0xA960, 0xA97F},   Range{0xAC00, 0xD7A3},   Range{0xF900, 0xFAFF},
    Range{0xFE10, 0xFE19},   Range{0xFE30, 0xFE6F},   Range{0xFF00, 0xFF60},
    Range{0xFFE0, 0xFFE6},   Range{0x1F300, 0x1F64F}, Range{0x1F900, 0x1F9FF},
    Range{0x20000, 0x2FFFD}, Range{0x30000, 0x3FFFD},
};

template <std::size_t N> bool In(const std::array<Range, N>& ranges, char32_t c) {
    return std::ranges::any_of(ranges, [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// The character that starts at `at` and how many bytes it takes; a byte that starts no valid
// sequence counts as one character of its own, as terminals show a replacement for it.
struct Decoded {
    char32_t c;
    std::size_t length;
};

Decoded DecodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    // C0 and C1 start only overlong forms, F5 and up nothing Unicode has.
    const std::size_t length = lead < 0x80                  ? 1
                               : lead < 0xC2 || lead > 0xF4 ? 0
                               : lead < 0xE0                ? 2
                               : lead < 0xF0                ? 3
                                                            : 4;
    if (length == 0 || at + length > text.size()) {
        return {0xFFFD, 1};
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        c = (c << 6) | (next & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return {0xFFFD, 1}; // overlong, a surrogate, or past Unicode
    }
    return {c, length};
}

std::size_t Columns(char32_t c) {
    return In(kNoWidth, c) ? 0 : In(kWide, c) ? 2 : 1;
}

} // namespace

std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const Decoded d = DecodeAt(utf8, at);
        width += Columns(d.c);
        at += d.length;
    }
    return width;
}

std::string_view CutToWidth(std::string_view utf8, std::size_t width) {
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const Decoded d = DecodeAt(utf8, at);
        if (used + Columns(d.c) > width) {
            break;
        }
        used += Columns(d.c);
        at += d.length;
    }
    return utf8.substr(0, at);
}

std::string FirstThatFits(const std::vector<std::string>& candidates, std::size_t width) {
    for (const std::string& candidate : candidates) {
        if (DisplayWidth(candidate) <= width) {
            return candidate;
        }
    }
    return candidates.empty() ? std::string() : std::string(CutToWidth(candidates.back(), width));
}

} // namespace tool
