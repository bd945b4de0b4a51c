// The pill as a real window on a real display: shown above the work area's bottom edge
// without taking the keyboard focus from the window being dictated into.
#include <gtest/gtest.h>
// X11's macros (None, Bool) would break the test framework's headers: they come after it.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "linux/gtk_display.hpp"
#include "linux/pill_ui.hpp"
#include "orvane/macshell/overlay.hpp"

namespace {

using orvane_macshell::linux_desktop::GtkPillUi;
using orvane_macshell::overlay::Overlay;

Window focused(Display* x) {
  Window w = 0;
  int revert = 0;
  XGetInputFocus(x, &w, &revert);
  return w;
}

TEST(PillWindow, ShowsAboveTheWorkAreaWithoutTakingTheFocus) {
  ASSERT_TRUE(orvane_test::ensure_gtk());
  auto sim = orvane_macshell::sim::make(false);
  auto s = orvane_test::services_of(*sim);
  auto ui = std::make_shared<GtkPillUi>();
  s.pill_ui = ui;
  const Overlay overlay(std::make_shared<orvane_macshell::platform::Platform>(s));

  GtkWidget* editor = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(editor), gtk_entry_new());
  gtk_widget_show_all(editor);
  ASSERT_TRUE(orvane_test::spin_until([&] { return gtk_widget_get_mapped(editor); }));
  Display* x = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(editor));
  const Window editor_xid = GDK_WINDOW_XID(gtk_widget_get_window(editor));
  XSetInputFocus(x, editor_xid, RevertToParent, CurrentTime);
  XSync(x, False);
  ASSERT_EQ(focused(x), editor_xid);

  orvane_macshell::overlay::set_pill_theme(0);
  orvane_macshell::overlay::set_pill_appearance(2, 100);
  Overlay::set_language("EN");
  overlay.show();
  GtkWidget* pill = ui->window(1);
  ASSERT_NE(pill, nullptr);
  ASSERT_TRUE(orvane_test::spin_until([&] {
    GdkWindow* w = gtk_widget_get_window(pill);
    return w && gdk_window_is_viewable(w);
  }));
  for (float level : {0.2f, 0.9f, 0.5f}) overlay.set_level(level);
  orvane_test::spin_until([] { return false; }, std::chrono::milliseconds(150));
  EXPECT_EQ(focused(x), editor_xid);

  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(x, GDK_WINDOW_XID(gtk_widget_get_window(pill)), &attrs));
  EXPECT_TRUE(attrs.override_redirect);
  // 28 points above the bottom of the work area (the whole 1280x800 screen here), centred, 26 high.
  int px = 0, py = 0;
  gdk_window_get_origin(gtk_widget_get_window(pill), &px, &py);
  EXPECT_EQ(attrs.height, 26);
  EXPECT_EQ(py + attrs.height, 800 - 28);
  EXPECT_NEAR(px + attrs.width / 2.0, 640, 1);

  overlay.show_notice("Microphone not available");
  orvane_test::spin_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(focused(x), editor_xid);
  overlay.hide();
  EXPECT_TRUE(orvane_test::spin_until([&] { return !gtk_widget_get_visible(pill); }));
  gtk_widget_destroy(editor);
}

// A click where the pill shows lands on the window under it, even after the pill was shown,
// hidden and shown again (GTK resets a GDK window's shape each time it maps it).
TEST(PillWindow, ClicksPassThroughToTheWindowBelow) {
  ASSERT_TRUE(orvane_test::ensure_gtk());
  auto sim = orvane_macshell::sim::make(false);
  auto s = orvane_test::services_of(*sim);
  auto ui = std::make_shared<GtkPillUi>();
  s.pill_ui = ui;
  const Overlay overlay(std::make_shared<orvane_macshell::platform::Platform>(s));

  GtkWidget* below = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(below), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(below), 1280, 800);
  int presses = 0;
  gtk_widget_add_events(below, GDK_BUTTON_PRESS_MASK);
  g_signal_connect(below, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer n) {
                     ++*static_cast<int*>(n);
                     return TRUE;
                   }),
                   &presses);
  gtk_widget_show_all(below);
  ASSERT_TRUE(orvane_test::spin_until([&] { return gtk_widget_get_mapped(below); }));

  orvane_macshell::overlay::set_pill_appearance(2, 100);
  Overlay::set_language("EN");
  for (int round = 0; round < 2; ++round) {
    overlay.show();
    GtkWidget* pill = ui->window(1);
    ASSERT_NE(pill, nullptr);
    ASSERT_TRUE(orvane_test::spin_until([&] {
      GdkWindow* w = gtk_widget_get_window(pill);
      return w && gdk_window_is_viewable(w);
    }));
    orvane_test::spin_until([] { return false; }, std::chrono::milliseconds(100));
    int px = 0, py = 0;
    gdk_window_get_origin(gtk_widget_get_window(pill), &px, &py);
    Display* x = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(pill));
    const int before = presses;
    XTestFakeMotionEvent(x, -1, px + gtk_widget_get_allocated_width(pill) / 2,
                         py + gtk_widget_get_allocated_height(pill) / 2, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    EXPECT_TRUE(orvane_test::spin_until([&] { return presses > before; })) << "round " << round;
    overlay.hide();
    ASSERT_TRUE(orvane_test::spin_until([&] { return !gtk_widget_get_visible(pill); }));
  }
  gtk_widget_destroy(below);
}

TEST(PillWindow, DrawsTheRoundedBackgroundAndTheBarsInTheThemesColours) {
  ASSERT_TRUE(orvane_test::ensure_gtk());
  auto sim = orvane_macshell::sim::make(false);
  auto s = orvane_test::services_of(*sim);
  auto ui = std::make_shared<GtkPillUi>();
  s.pill_ui = ui;
  const Overlay overlay(std::make_shared<orvane_macshell::platform::Platform>(s));
  orvane_macshell::overlay::set_pill_theme(0);
  orvane_macshell::overlay::set_pill_appearance(0, 100);  // bars only: 2 x 13 + 29 = 55 wide
  overlay.set_level(1.0f);
  overlay.show();
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(ui->window(1)), &w, &h);
  ASSERT_EQ(h, 26);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  ui->draw(1, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const auto pixel = [&](int px, int py) {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const std::uint32_t*>(row + px * 4);  // premultiplied ARGB
  };
  EXPECT_EQ(pixel(0, 0) >> 24, 0u) << "the rounded corner is transparent";
  // The background between the edge and the first bar: dark (23, 24, 31) at alpha 0.94.
  const std::uint32_t bg = pixel(6, 13);
  EXPECT_NEAR(static_cast<int>(bg >> 24), 240, 2);
  EXPECT_NEAR(static_cast<int>((bg >> 16) & 0xFF), 22, 2);
  // The middle of the second bar (x = pad + 2g .. + g, g = 29/7): the text colour (245, 245, 248).
  const std::uint32_t bar = pixel(13 + 8 + 2, 13);
  EXPECT_EQ(bar >> 24, 255u);
  EXPECT_EQ((bar >> 16) & 0xFF, 245u);
  cairo_surface_destroy(surface);
  overlay.hide();
}

}  // namespace
