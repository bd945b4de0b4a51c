// The default window icon, drawn here rather than shipped as an image so the
// mark stays one small piece of code.

#include <orvane/app/config.hpp>

#include <algorithm>
#include <cmath>

namespace orvane_app_lib::config {

namespace {

struct Rgb {
  double r, g, b;
};

constexpr Rgb kSquareColour{0x17, 0x18, 0x1F};
constexpr Rgb kCapsuleColour{0x64, 0x61, 0xE0};
constexpr Rgb kBarColour{0xF4, 0xF4, 0xFF};

// Inside the rectangle [x0,x1]x[y0,y1] with corners rounded by radius r.
bool in_rounded(double x, double y, double x0, double y0, double x1, double y1, double r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const double cx = std::clamp(x, x0 + r, x1 - r);
  const double cy = std::clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The colour at a point of the 32x32 canvas, or nothing outside the square.
const Rgb* paint(double x, double y) {
  static constexpr double bar_x[] = {10, 13, 16, 19, 22};
  static constexpr double bar_half[] = {1.25, 2.5, 3.5, 2.5, 1.25};
  for (int i = 0; i < 5; ++i)
    if (in_rounded(x, y, bar_x[i] - 1, 16 - bar_half[i], bar_x[i] + 1, 16 + bar_half[i], 1))
      return &kBarColour;
  if (in_rounded(x, y, 6, 11, 26, 21, 5)) return &kCapsuleColour;
  if (in_rounded(x, y, 0, 0, 32, 32, 7)) return &kSquareColour;
  return nullptr;
}

}  // namespace

Icon default_icon() {
  constexpr unsigned side = 32, samples = 4;
  Icon icon{side, side, std::vector<std::uint8_t>(side * side * 4, 0)};
  for (unsigned py = 0; py < side; ++py) {
    for (unsigned px = 0; px < side; ++px) {
      double r = 0, g = 0, b = 0, a = 0;  // premultiplied sums
      for (unsigned sy = 0; sy < samples; ++sy) {
        for (unsigned sx = 0; sx < samples; ++sx) {
          const Rgb* c = paint(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples);
          if (!c) continue;
          r += c->r;
          g += c->g;
          b += c->b;
          a += 1;
        }
      }
      std::uint8_t* out = &icon.rgba[(py * side + px) * 4];
      if (a == 0) continue;
      out[0] = static_cast<std::uint8_t>(std::lround(r / a));
      out[1] = static_cast<std::uint8_t>(std::lround(g / a));
      out[2] = static_cast<std::uint8_t>(std::lround(b / a));
      out[3] = static_cast<std::uint8_t>(std::lround(255.0 * a / (samples * samples)));
    }
  }
  return icon;
}

}  // namespace orvane_app_lib::config
