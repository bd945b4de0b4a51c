#pragma once
// The pill as a GTK popup window: override-redirect, so no window manager ever focuses it,
// with an RGBA visual and an empty input shape, so clicks fall through to the window below.
// Its views are a scene that cairo draws whole on every expose. Main thread only.

#include <cairo.h>
#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "orvane/macshell/platform/pill_ui.hpp"

namespace orvane_macshell::linux_desktop {

class GtkPillUi final : public platform::PillUi {
 public:
  GtkPillUi() = default;
  ~GtkPillUi() override;
  GtkPillUi(const GtkPillUi&) = delete;
  GtkPillUi& operator=(const GtkPillUi&) = delete;

  platform::ViewId create_panel(platform::Rect content, std::uint64_t style_mask) override;
  void configure_panel(platform::ViewId panel, const platform::PanelConfig& config) override;
  platform::ViewId create_box(platform::ViewId parent) override;
  void set_content_view(platform::ViewId panel, platform::ViewId box) override;
  platform::ViewId create_label(platform::ViewId parent) override;
  void set_frame(platform::ViewId view, platform::Rect frame) override;
  void set_hidden(platform::ViewId view, bool hidden) override;
  void set_fill_colour(platform::ViewId box, platform::Colour colour) override;
  void set_corner_radius(platform::ViewId box, double radius) override;
  void set_label_text(platform::ViewId label, std::string_view text) override;
  void set_label_bold_font(platform::ViewId label, double size) override;
  void set_label_colour(platform::ViewId label, platform::Colour colour) override;
  platform::Size intrinsic_size(platform::ViewId label) override;
  // The work area of the primary monitor (the screen less its panels), flipped so that y
  // grows upwards from the bottom of the screen.
  std::optional<platform::Rect> main_screen_visible_frame() override;
  void set_panel_frame(platform::ViewId panel, platform::Rect frame, bool display) override;
  void order_front_regardless(platform::ViewId panel) override;
  void order_out(platform::ViewId panel) override;

  // Draws the panel's views into `cr`, whose origin is the panel's top left corner.
  void draw(platform::ViewId panel, cairo_t* cr);
  // The panel's window, for tests; null when `panel` is not one.
  GtkWidget* window(platform::ViewId panel);

 private:
  struct View {
    enum class Kind { Panel, Box, Label } kind = Kind::Box;
    platform::ViewId parent = 0;
    std::vector<platform::ViewId> children;
    platform::Rect frame;
    bool hidden = false;
    platform::Colour fill{0, 0, 0, 0};
    double radius = 0;
    std::string text;
    double font_size = 13;
    platform::Colour text_colour{0, 0, 0, 1};
    GtkWidget* window = nullptr;  // panels only
    platform::ViewId content = 0;
  };

  platform::ViewId add(View view);
  View* find(platform::ViewId id);
  void redraw(platform::ViewId view);
  void draw_view(platform::ViewId id, cairo_t* cr, double parent_height);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);

  std::map<platform::ViewId, View> views_;
  platform::ViewId next_ = 1;
};

}  // namespace orvane_macshell::linux_desktop
