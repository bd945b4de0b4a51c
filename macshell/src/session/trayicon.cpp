/*
 * Rasterises the tray mark into an n×n RGBA buffer, row by row from the top. The mark is a rounded
 * capsule with four rounded bars cut out. Every pixel takes the given colour, and its alpha is the
 * covered share of 64 sub-samples.
 */
#include "orvane/macshell/trayicon.hpp"

#include <algorithm>
#include <array>

namespace orvane_macshell::trayicon {

namespace {

// Axis-aligned rectangle with inclusive edges and corner radius r; contains clamps the point into
// the inner rectangle and tests its distance from there against r.
struct RoundRect {
  float x0, y0, x1, y1, r;
  bool contains(float px, float py) const {
    if (px < x0 || px > x1 || py < y0 || py > y1) return false;
    // max then min: well defined even when rounding makes the inner range empty.
    const float cx = std::min(std::max(px, x0 + r), x1 - r);
    const float cy = std::min(std::max(py, y0 + r), y1 - r);
    const float dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= r * r;
  }
};

// The four cut-outs in design units: x from, x to, y from, y to.
constexpr std::array<std::array<float, 4>, 4> kBars{{
    {17.5f, 24.0f, 12.5f, 22.5f},
    {31.5f, 38.0f, 3.75f, 31.25f},
    {45.5f, 52.0f, 8.75f, 26.25f},
    {59.5f, 66.0f, 11.25f, 23.75f},
}};

}  // namespace

std::optional<std::vector<std::uint8_t>> mark_rgba(std::uint32_t n, std::uint32_t colour) {
  if (n == 0) return std::nullopt;
  const float size = static_cast<float>(n);
  // The 85-unit design width is scaled into n-2 pixels with a 1-pixel margin each side, and e
  // centres the 35-unit height: for n=32, f≈0.353 and e≈9.82.
  const float f = (size - 2.0f) / 85.0f;
  const float e = (size - 35.0f * f) / 2.0f;
  auto map = [&](float x0, float y0, float x1, float y1, float r) {
    return RoundRect{x0 * f + 1.0f, y0 * f + e, x1 * f + 1.0f, y1 * f + e, r * f};
  };
  const RoundRect capsule = map(0.0f, 0.0f, 85.0f, 35.0f, 17.5f);
  std::array<RoundRect, 4> bars{};
  for (std::size_t b = 0; b < bars.size(); ++b)
    bars[b] = map(kBars[b][0], kBars[b][2], kBars[b][1], kBars[b][3], 3.25f);

  // The colour is read as 0xRRGGBB; bits above 24 are ignored.
  const auto red = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
  const auto green = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
  const auto blue = static_cast<std::uint8_t>(colour & 0xFF);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * n * 4);
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      std::uint32_t count = 0;
      // 8×8 samples at sub-pixel centres, so count runs from 0 to 64.
      for (int k = 0; k < 8; ++k) {
        const float y = static_cast<float>(i) + (static_cast<float>(k) + 0.5f) / 8.0f;
        for (int l = 0; l < 8; ++l) {
          const float x = static_cast<float>(j) + (static_cast<float>(l) + 0.5f) / 8.0f;
          if (!capsule.contains(x, y)) continue;
          if (std::none_of(bars.begin(), bars.end(), [&](const RoundRect& r) { return r.contains(x, y); }))
            ++count;
        }
      }
      out[at++] = red;
      out[at++] = green;
      out[at++] = blue;
      // Rounds count*255/64: 64 gives (16320+32)>>6 = 255 and 32 gives 8192>>6 = 128.
      out[at++] = static_cast<std::uint8_t>((count * 255 + 32) >> 6);
    }
  }
  return out;
}

}  // namespace orvane_macshell::trayicon
