/*
 * Renders bytes as spaced hex for monitor lines, showing at most kShownBytes and then the total
 * count.
 */
#include "sim/bytes_text.h"

#include "frame/hex_text.h"

namespace sim {
namespace {

constexpr std::size_t kShownBytes = 24;

} // namespace

std::string BytesText(std::span<const std::uint8_t> bytes) {
    const bool cut = bytes.size() > kShownBytes;
    std::string text = frame::ToSpacedHex(cut ? bytes.first(kShownBytes) : bytes);
    if (cut) {
        text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

} // namespace sim
