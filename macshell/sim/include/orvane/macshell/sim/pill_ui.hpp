/*
 * Records, instead of drawing, the panels, boxes and labels a pill view builds: each PillUi call
 * updates a SimView entry in a map keyed by view id, guarded by one mutex. The main thread handle
 * given at construction is what calls are checked against. Tests read the resulting scene through
 * scene() and view(), and can change or remove the main screen's visible frame.
 */
#pragma once
// Simulated pill views: a scene record of frames, colours, texts and visibility, with
// deterministic text metrics. Every call off the main thread is counted as a violation.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "orvane/macshell/platform/main_thread.hpp"
#include "orvane/macshell/platform/pill_ui.hpp"

namespace orvane_macshell::sim {

// The state of one view; scene() and view() return these by value, so a test's copy does not
// follow later calls.
struct SimView {
  enum class Kind { Panel, Box, Label } kind = Kind::Box;
  platform::ViewId parent = 0;
  platform::Rect frame;
  bool hidden = false;
  platform::Colour fill;
  double corner_radius = 0;
  std::string text;
  double font_size = 0;
  bool bold = false;
  platform::Colour text_colour;
  // Panels only.
  std::uint64_t style_mask = 0;
  platform::PanelConfig config;
  platform::ViewId content = 0;
  bool on_screen = false;
};

class SimPillUi final : public platform::PillUi {
 public:
  explicit SimPillUi(std::shared_ptr<platform::MainThread> main_thread);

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
  // For example, a 5-character label at font size 10 measures 30 wide (5 x 0.6 x 10) and 12 high
  // (1.2 x 10).
  platform::Size intrinsic_size(platform::ViewId label) override;
  std::optional<platform::Rect> main_screen_visible_frame() override;
  void set_panel_frame(platform::ViewId panel, platform::Rect frame, bool display) override;
  void order_front_regardless(platform::ViewId panel) override;
  void order_out(platform::ViewId panel) override;

  // Test controls. Text metrics: width 0.6 x font size per character, height 1.2 x font size.
  std::map<platform::ViewId, SimView> scene();
  std::optional<SimView> view(platform::ViewId id);
  void set_main_screen(std::optional<platform::Rect> visible_frame);
  std::size_t off_main_calls();

 private:
  // Points into views_, so the pointer is only usable while the caller keeps mutex_ held.
  SimView* find(platform::ViewId id);  // mutex held
  void check_thread();

  std::shared_ptr<platform::MainThread> main_;
  std::mutex mutex_;
  std::map<platform::ViewId, SimView> views_;
  platform::ViewId next_ = 1;
  // The main screen's visible frame until set_main_screen is called; a test can make it absent to
  // model no main screen.
  std::optional<platform::Rect> screen_ = platform::Rect{0, 0, 1440, 875};
  std::size_t off_main_ = 0;
};

}  // namespace orvane_macshell::sim
