/*
 * Computes the pill's colours, sizes, text and frames from plain inputs, with no window calls, for
 * the main-thread code to apply. Most sizes pass through nearest so that they come out as whole
 * numbers.
 */
#include "pill/overlay_layout.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace orvane_macshell::overlay {

// std::lround rounds halves away from zero: 6.5 becomes 7 and -6.5 becomes -7.
double nearest(double v) { return static_cast<double>(std::lround(v)); }

PillColours pill_colours(bool light, bool routed) {
  const Colour paper{245 / 255.0, 245 / 255.0, 248 / 255.0, 1};
  const Colour ink{23 / 255.0, 24 / 255.0, 31 / 255.0, 1};
  PillColours c;
  if (light) {
    c.background = paper;
    c.background.a = 0.97;
    c.text = ink;
  } else {
    c.background = ink;
    c.background.a = 0.94;
    c.text = paper;
  }
  // With routing off, the bars share the text colour.
  c.bars = routed ? Colour{242 / 255.0, 161 / 255.0, 59 / 255.0, 1} : c.text;
  return c;
}

PillMetrics pill_metrics(std::uint32_t scale) {
  PillMetrics m;
  // At scale 100 the height is 26, the radius 13 and the font size nearest(11.96) = 12.
  m.height = nearest(static_cast<double>(scale) * 26.0 / 100.0);
  m.radius = m.height / 2;
  m.font_size = nearest(m.height * 0.46);
  return m;
}

PillContent pill_content(std::uint8_t shows, const std::optional<std::string>& notice,
                         std::string_view language, std::string_view hint) {
  // A notice replaces the label and always hides the bars, whatever shows says.
  if (notice) return {*notice, false};
  // Two spaces separate language and hint; an empty hint leaves the language alone.
  const std::string label = hint.empty() ? std::string(language) : fmt::format("{}  {}", language, hint);
  switch (shows) {
    case 0: return {"", true};
    case 1: return {label, false};
    default: return {label, true};
  }
}

PillGeometry pill_geometry(double height, const PillContent& content, Size text, std::optional<Rect> screen) {
  const double h = height;
  // Empty text counts as zero width, so no gap is reserved for it.
  const double tw = content.text.empty() ? 0 : std::ceil(text.w);
  PillGeometry g;
  g.pad = nearest(h * 0.5);
  g.bars_width = content.bars ? nearest(h * 1.1) : 0;
  g.gap = content.bars && tw > 0 ? nearest(h * 0.3) : 0;
  // At height 26 with text 100 wide and bars: pad 13, bars 29, gap 8, so the width is 100+26+29+8
  // = 163. The floor of twice the height keeps an empty pill at least 52 wide.
  const double w = std::max(tw + 2 * g.pad + g.bars_width + g.gap, 2 * h);
  // With a screen frame the pill is centred across it and offset 28 from its y; without one, a
  // 1440-wide screen is assumed.
  if (screen)
    g.panel = {screen->x + nearest((screen->w - w) / 2), screen->y + 28, w, h};
  else
    g.panel = {nearest((1440 - w) / 2), 28, w, h};
  const double lh = std::ceil(text.h);
  // With bars the label starts after the pad, the bars and the gap; without them it is centred.
  g.label.x = content.bars ? g.pad + nearest(h * 1.1) + g.gap : nearest((w - tw) / 2);
  g.label.y = nearest((h - lh) / 2);
  // The width never drops below 1, even for empty text.
  g.label.w = std::max(tw, 1.0);
  g.label.h = lh;
  return g;
}

std::array<Rect, 4> bar_frames(double pad, double bars_width, double height, float level) {
  constexpr std::array<double, 4> weights{0.45, 1.0, 0.7, 0.55};
  // The width is split into sevenths: four bars one seventh wide with three gaps of one seventh,
  // so bar i starts at pad + 2gi.
  const double g = bars_width / 7;
  // Level 0 still gives a quarter of the swing, so idle bars keep some height.
  const double m = 0.25 + 0.75 * static_cast<double>(level);
  std::array<Rect, 4> frames;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // At height 26, level 1 and weight 1.0 the bar is 26 × 0.75 = 19.5; no bar is ever shorter
    // than its width.
    const double hi = std::max(height * (0.2 + 0.55 * weights[i] * m), g);
    frames[i] = {pad + 2 * g * static_cast<double>(i), (height - hi) / 2, g, hi};
  }
  return frames;
}

}  // namespace orvane_macshell::overlay
