#pragma once
// The menu-bar mark, drawn by the program: a capsule with four bars cut out.

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane_macshell::trayicon {

// n x n straight RGBA pixels, rows top to bottom, in `colour` 0xRRGGBB (bits above 23
// ignored), the shape in alpha with 8 x 8 supersampling; absent when n is 0. Pure.
std::optional<std::vector<std::uint8_t>> mark_rgba(std::uint32_t n, std::uint32_t colour);

}  // namespace orvane_macshell::trayicon
