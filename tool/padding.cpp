/*
 * Pads by terminal columns, not bytes: "厨房" is six bytes but four columns, so padding it to width
 * 6 adds two spaces.
 */
#include "tool/padding.h"

#include "tool/display_width.h"

namespace tool {

std::string PadRight(std::string text, std::size_t width) {
    // Text as wide as the column or wider comes back unchanged.
    if (const std::size_t used = DisplayWidth(text); used < width) {
        text.append(width - used, ' ');
    }
    return text;
}

std::string PadLeft(std::string text, std::size_t width) {
    if (const std::size_t used = DisplayWidth(text); used < width) {
        text.insert(0, width - used, ' ');
    }
    return text;
}

} // namespace tool
