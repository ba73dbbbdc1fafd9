#pragma once
// How many columns UTF-8 text takes on a terminal: East Asian wide and fullwidth characters two,
// combining marks and zero-width characters none, every other character one. Tables and the
// status line are laid out by it, so that labels such as "Küche" or "厨房" line up.

#include <cstddef>
#include <string>
#include <string_view>

namespace tool {

std::size_t DisplayWidth(std::string_view utf8);

// The longest start of `utf8` that fits in `width` columns, never ending inside a character.
std::string_view CutToWidth(std::string_view utf8, std::size_t width);

} // namespace tool
