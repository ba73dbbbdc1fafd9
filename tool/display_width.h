#pragma once
// How many columns UTF-8 text takes on a terminal: East Asian wide and fullwidth characters two,
// combining marks and zero-width characters none, every other character one. Tables and the
// status line are laid out by it, so that labels such as "Küche" or "厨房" line up.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

std::size_t DisplayWidth(std::string_view utf8);

// The longest start of `utf8` that fits in `width` columns, never ending inside a character.
std::string_view CutToWidth(std::string_view utf8, std::size_t width);

// A status line fitted to a terminal: the first of `candidates` (fullest first) that fits in
// `width` columns, else the last cut to fit.
std::string FirstThatFits(const std::vector<std::string>& candidates, std::size_t width);

} // namespace tool
