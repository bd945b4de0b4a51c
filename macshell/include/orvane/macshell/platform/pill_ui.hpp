#pragma once
// PillUi: the pill's panel, boxes and label. Main thread only. Views are opaque ids; 0 is none.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane_macshell::platform {

using ViewId = std::uint32_t;

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;  // Cocoa coordinates, origin bottom left
  bool operator==(const Rect&) const = default;
};

struct Size {
  double w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

struct Colour {
  double r = 0, g = 0, b = 0, a = 1;  // sRGB components 0..1
  bool operator==(const Colour&) const = default;
};

struct PanelConfig {
  bool released_when_closed = false;
  bool opaque = false;
  bool clear_background = true;
  bool has_shadow = true;
  int level = 25;
  bool ignores_mouse_events = true;
  bool hides_on_deactivate = false;
  std::uint64_t collection_behavior = 337;
};

class PillUi {
 public:
  virtual ~PillUi() = default;
  // An NSPanel with the content rectangle and style mask (non-activating, buffered).
  virtual ViewId create_panel(Rect content, std::uint64_t style_mask) = 0;
  virtual void configure_panel(ViewId panel, const PanelConfig& config) = 0;
  // A plain custom box (no border, no title, zero margins); `parent` 0 makes a free view.
  virtual ViewId create_box(ViewId parent) = 0;
  // Makes `box` the panel's content view.
  virtual void set_content_view(ViewId panel, ViewId box) = 0;
  // A centred label with an empty string, added to `parent`.
  virtual ViewId create_label(ViewId parent) = 0;
  virtual void set_frame(ViewId view, Rect frame) = 0;
  virtual void set_hidden(ViewId view, bool hidden) = 0;
  virtual void set_fill_colour(ViewId box, Colour colour) = 0;
  virtual void set_corner_radius(ViewId box, double radius) = 0;
  virtual void set_label_text(ViewId label, std::string_view text) = 0;
  // Bold system font of `size` points.
  virtual void set_label_bold_font(ViewId label, double size) = 0;
  virtual void set_label_colour(ViewId label, Colour colour) = 0;
  // The label's intrinsic content size for its current text and font.
  virtual Size intrinsic_size(ViewId label) = 0;
  // visibleFrame of the main screen; absent without one.
  virtual std::optional<Rect> main_screen_visible_frame() = 0;
  virtual void set_panel_frame(ViewId panel, Rect frame, bool display) = 0;
  virtual void order_front_regardless(ViewId panel) = 0;
  virtual void order_out(ViewId panel) = 0;
};

}  // namespace orvane_macshell::platform
