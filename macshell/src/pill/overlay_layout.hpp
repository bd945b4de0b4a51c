#pragma once
// The pill's look as pure functions of its settings, the notice and the measured text, so
// the main-thread code only applies what these give.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane/macshell/platform/pill_ui.hpp"

namespace orvane_macshell::overlay {

using platform::Colour;
using platform::Rect;
using platform::Size;

// The nearest integer, halves away from zero.
double nearest(double v);

struct PillColours {
  Colour background;
  Colour text;
  Colour bars;
};

// Light or dark palette; the bars are orange when the dictation leaves this device.
PillColours pill_colours(bool light, bool routed);

// Height, corner radius and font size for a scale in percent.
struct PillMetrics {
  double height = 0;
  double radius = 0;
  double font_size = 0;
};
PillMetrics pill_metrics(std::uint32_t scale);

// What one presentation shows: the notice alone, or the label and bars as `shows` says.
struct PillContent {
  std::string text;
  bool bars = false;
};
PillContent pill_content(std::uint8_t shows, const std::optional<std::string>& notice,
                         std::string_view language, std::string_view hint);

// Where everything goes for a pill of `height` with `content` whose label measures `text`.
struct PillGeometry {
  double pad = 0;
  double bars_width = 0;
  double gap = 0;
  Rect panel;
  Rect label;
};
PillGeometry pill_geometry(double height, const PillContent& content, Size text, std::optional<Rect> screen);

// The four bars' frames for an input level 0..1; the corner radius is frames[i].w / 2.
std::array<Rect, 4> bar_frames(double pad, double bars_width, double height, float level);

}  // namespace orvane_macshell::overlay
