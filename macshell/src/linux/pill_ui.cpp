/*
 * Keeps a scene of panels, boxes and labels in a map keyed by ids handed out in increasing order,
 * each view listing its children and each panel owning one GTK popup window and naming one content
 * box. Setters change the stored view and queue a draw on the panel that shows it. The window's
 * draw signal finds its panel id through object data and paints the tree with cairo, turning the
 * bottom-up frames into cairo's top-down space. Panel placement flips y against the primary
 * monitor's geometry.
 */
#include "linux/pill_ui.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace orvane_macshell::linux_desktop {

namespace {

using platform::Rect;
using platform::ViewId;

// Object-data key under which each panel window carries its view id, read back by on_draw.
constexpr const char* kViewKey = "orvane-pill-view";

// Builds a layout in "Sans Bold" at an absolute pixel size (13 becomes 13 * PANGO_SCALE Pango
// units); the caller unrefs it.
PangoLayout* label_layout(cairo_t* cr, const std::string& text, double size) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is clamped to half the shorter side and to zero from below, so w=100, h=20, r=30
  // gives r=10 and fully round ends.
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  cairo_new_sub_path(cr);
  // Four quarter arcs, from the top right corner round to the top left, in cairo's y-down space.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The height of the primary monitor's screen, against which y is flipped.
GdkMonitor* primary_monitor(GdkRectangle* geometry) {
  // Falls back to the first monitor when there is no primary; with no monitor at all, `geometry`
  // is left untouched so the caller's defaults stand.
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
  if (m && geometry) gdk_monitor_get_geometry(m, geometry);
  return m;
}

}  // namespace

GtkPillUi::~GtkPillUi() {
  // Only panels own a window; boxes and labels are plain map entries.
  for (auto& [id, v] : views_)
    if (v.window) gtk_widget_destroy(v.window);
}

ViewId GtkPillUi::add(View view) {
  // Ids start at 1 and are never reused, so 0 can mean "no parent" and "no content".
  const ViewId id = next_++;
  if (view.parent) {
    // A parent that does not exist leaves the view unlinked, so nothing ever draws it.
    if (View* p = find(view.parent)) p->children.push_back(id);
  }
  views_.emplace(id, std::move(view));
  return id;
}

GtkPillUi::View* GtkPillUi::find(ViewId id) {
  auto it = views_.find(id);
  return it == views_.end() ? nullptr : &it->second;
}

void GtkPillUi::redraw(ViewId id) {
  // Up to the panel that shows this view.
  for (View* v = find(id); v; v = find(v->parent)) {
    if (v->kind == View::Kind::Panel) {
      if (v->window) gtk_widget_queue_draw(v->window);
      return;
    }
    // A root box reaches a panel only as its content, so every panel showing it is redrawn.
    if (!v->parent) {
      for (auto& [pid, p] : views_)
        if (p.kind == View::Kind::Panel && p.content == id && p.window) gtk_widget_queue_draw(p.window);
      return;
    }
    id = v->parent;
  }
}

ViewId GtkPillUi::create_panel(Rect content, std::uint64_t) {
  View v;
  v.kind = View::Kind::Panel;
  v.frame = content;
  GtkWidget* w = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_accept_focus(GTK_WINDOW(w), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(w), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(w), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(w), TRUE);
  gtk_widget_set_app_paintable(w, TRUE);
  // When the screen offers an RGBA visual, the transparent clear in draw leaves the area outside
  // the pill see-through; otherwise the default visual stays.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w))) gtk_widget_set_visual(w, rgba);
  gtk_window_set_default_size(GTK_WINDOW(w), static_cast<int>(content.w), static_cast<int>(content.h));
  // Clicks pass through: the window takes no input anywhere. Set on the widget, not its GDK
  // window, because GTK puts its own shape back on the GDK window whenever it shows it.
  cairo_region_t* none = cairo_region_create();
  gtk_widget_input_shape_combine_region(w, none);
  cairo_region_destroy(none);
  g_signal_connect(w, "draw", G_CALLBACK(&GtkPillUi::on_draw), this);
  v.window = w;
  const ViewId id = add(std::move(v));
  // The id travels as a pointer-sized integer on the widget.
  g_object_set_data(G_OBJECT(w), kViewKey, GUINT_TO_POINTER(id));
  return id;
}

void GtkPillUi::configure_panel(ViewId panel, const platform::PanelConfig& config) {
  View* v = find(panel);
  if (!v || !v->window) return;
  // A popup stays above normal windows once raised; the level asks for nothing more.
  gtk_window_set_keep_above(GTK_WINDOW(v->window), config.level > 0);
}

ViewId GtkPillUi::create_box(ViewId parent) {
  View v;
  v.parent = parent;
  return add(std::move(v));
}

void GtkPillUi::set_content_view(ViewId panel, ViewId box) {
  if (View* v = find(panel)) {
    v->content = box;
    redraw(panel);
  }
}

ViewId GtkPillUi::create_label(ViewId parent) {
  View v;
  v.kind = View::Kind::Label;
  v.parent = parent;
  return add(std::move(v));
}

void GtkPillUi::set_frame(ViewId view, Rect frame) {
  if (View* v = find(view)) {
    v->frame = frame;
    redraw(view);
  }
}

void GtkPillUi::set_hidden(ViewId view, bool hidden) {
  if (View* v = find(view)) {
    v->hidden = hidden;
    redraw(view);
  }
}

void GtkPillUi::set_fill_colour(ViewId box, platform::Colour colour) {
  if (View* v = find(box)) {
    v->fill = colour;
    redraw(box);
  }
}

void GtkPillUi::set_corner_radius(ViewId box, double radius) {
  if (View* v = find(box)) {
    v->radius = radius;
    redraw(box);
  }
}

void GtkPillUi::set_label_text(ViewId label, std::string_view text) {
  if (View* v = find(label)) {
    v->text = text;
    redraw(label);
  }
}

void GtkPillUi::set_label_bold_font(ViewId label, double size) {
  // No redraw here: the new size shows at the next draw and is used by intrinsic_size.
  if (View* v = find(label)) v->font_size = size;
}

void GtkPillUi::set_label_colour(ViewId label, platform::Colour colour) {
  if (View* v = find(label)) {
    v->text_colour = colour;
    redraw(label);
  }
}

platform::Size GtkPillUi::intrinsic_size(ViewId label) {
  View* v = find(label);
  if (!v) return {};
  // A 1x1 scratch surface gives a cairo context for measuring text without any window.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = label_layout(cr, v->text, v->font_size);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  // Empty text measures zero wide but keeps one line's height, rounded up, so an empty label does
  // not collapse.
  if (v->text.empty()) return {0, std::ceil(static_cast<double>(logical.height) / PANGO_SCALE)};
  // Pango extents are in Pango units; for example 14336 units divided by PANGO_SCALE (1024) is 14
  // px.
  return {static_cast<double>(logical.width) / PANGO_SCALE,
          static_cast<double>(logical.height) / PANGO_SCALE};
}

std::optional<Rect> GtkPillUi::main_screen_visible_frame() {
  GdkRectangle screen;
  GdkMonitor* m = primary_monitor(&screen);
  if (!m) return std::nullopt;
  GdkRectangle work;
  gdk_monitor_get_workarea(m, &work);
  // Flipped against the monitor's bottom: with a 1920x1080 screen and a work area at y=0, height
  // 1040 (a 40 px bottom panel), y becomes 1080 - 1040 = 40.
  const double bottom = screen.y + screen.height;
  return Rect{static_cast<double>(work.x), bottom - (work.y + work.height), static_cast<double>(work.width),
              static_cast<double>(work.height)};
}

void GtkPillUi::set_panel_frame(ViewId panel, Rect frame, bool display) {
  View* v = find(panel);
  if (!v || !v->window) return;
  v->frame = frame;
  // Used unchanged when no monitor is found.
  GdkRectangle screen{0, 0, 1440, 900};
  (void)primary_monitor(&screen);
  const int x = static_cast<int>(std::lround(frame.x));
  // The window's top left in GDK's top-down space: screen height 900, frame y=100, h=40 gives y =
  // 900 - 140 = 760.
  const int y = static_cast<int>(std::lround(screen.y + screen.height - (frame.y + frame.h)));
  gtk_window_move(GTK_WINDOW(v->window), x, y);
  // GTK takes only positive sizes, so each side is at least 1.
  gtk_window_resize(GTK_WINDOW(v->window), std::max(1, static_cast<int>(std::lround(frame.w))),
                    std::max(1, static_cast<int>(std::lround(frame.h))));
  if (display) gtk_widget_queue_draw(v->window);
}

void GtkPillUi::order_front_regardless(ViewId panel) {
  View* v = find(panel);
  if (!v || !v->window) return;
  // Shown first so the GDK window exists to be raised.
  gtk_widget_show(v->window);
  if (GdkWindow* gw = gtk_widget_get_window(v->window)) gdk_window_raise(gw);
}

void GtkPillUi::order_out(ViewId panel) {
  if (View* v = find(panel); v && v->window) gtk_widget_hide(v->window);
}

GtkWidget* GtkPillUi::window(ViewId panel) {
  View* v = find(panel);
  return v ? v->window : nullptr;
}

void GtkPillUi::draw(ViewId panel, cairo_t* cr) {
  View* v = find(panel);
  if (!v || v->kind != View::Kind::Panel) return;
  cairo_save(cr);
  // SOURCE with transparent black replaces every pixel, clearing the previous frame, since the
  // app-paintable window is not cleared by GTK.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  // The content box is placed inside the panel's own height.
  if (v->content) draw_view(v->content, cr, v->frame.h);
}

void GtkPillUi::draw_view(ViewId id, cairo_t* cr, double parent_height) {
  View* v = find(id);
  if (!v || v->hidden) return;
  const Rect& f = v->frame;
  // Frames are bottom-up inside the parent; cairo is top-down.
  const double top = parent_height - (f.y + f.h);
  cairo_save(cr);
  cairo_translate(cr, f.x, top);
  if (v->kind == View::Kind::Label) {
    if (!v->text.empty()) {
      PangoLayout* layout = label_layout(cr, v->text, v->font_size);
      // The layout width is the frame width, so centred alignment centres the text horizontally;
      // it starts at the frame's top edge.
      pango_layout_set_width(layout, static_cast<int>(std::max(1.0, f.w) * PANGO_SCALE));
      pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
      cairo_set_source_rgba(cr, v->text_colour.r, v->text_colour.g, v->text_colour.b, v->text_colour.a);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
    }
  } else {
    // Boxes fill a rounded rectangle; the default fill is fully transparent, so an uncoloured box
    // paints nothing visible.
    rounded(cr, 0, 0, f.w, f.h, v->radius);
    cairo_set_source_rgba(cr, v->fill.r, v->fill.g, v->fill.b, v->fill.a);
    cairo_fill(cr);
  }
  const std::vector<ViewId> children = v->children;
  const double h = f.h;
  // Children draw after their parent's own fill and inside its translation, in the order they were
  // added.
  for (ViewId c : children) draw_view(c, cr, h);
  cairo_restore(cr);
}

gboolean GtkPillUi::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  const auto id = static_cast<ViewId>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(widget), kViewKey)));
  static_cast<GtkPillUi*>(self)->draw(id, cr);
  // TRUE ends the signal emission, so no later handler paints over the scene.
  return TRUE;
}

}  // namespace orvane_macshell::linux_desktop
