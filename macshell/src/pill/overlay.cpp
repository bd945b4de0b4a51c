/*
 * Draws a floating pill window that shows the language and hint with four level bars, or a notice
 * text on its own. Setters on any thread store into process-wide atomics or mutex-guarded strings.
 * The Overlay methods then move to the main thread through on_main, where present reads every
 * setting afresh and builds the window record on first use through pill_for. It then applies the
 * colours, metrics and geometry that the pure functions of overlay_layout compute. It leaves pad,
 * bars_width and height in the record, so set_level can later lay out the bars alone. A setting
 * changed after a presentation takes effect at the next show or notice.
 */
#include "orvane/macshell/overlay.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "orvane/macshell/platform/platform.hpp"
#include "orvane/macshell/theme.hpp"
#include "pill/overlay_layout.hpp"

namespace orvane_macshell::overlay {

namespace {

using platform::Platform;
using platform::ViewId;

// Process-wide settings; any thread writes them, a presentation reads them afresh.
std::atomic<std::uint8_t> THEME{2};
// Mode handed to pill_content: 0 gives bars with no text, 1 gives the label alone, and any other
// value gives both. show() does nothing at all while it is 3.
std::atomic<std::uint8_t> SHOWS{2};
// Percent, kept within 50..150 by set_pill_appearance; pill_metrics turns it into sizes.
std::atomic<std::uint32_t> SCALE{100};
// Input level, already held to 0..1 by set_level.
std::atomic<float> LEVEL{0.0f};
// When true, pill_colours gives the bars orange instead of the text colour.
std::atomic<bool> ROUTED{false};

// A string cannot be atomic, so it sits behind a mutex; get returns a copy, which the caller reads
// after the lock is dropped.
struct GuardedText {
  std::mutex mutex;
  std::string text;

  void set(std::string_view v) {
    std::lock_guard lock(mutex);
    text.assign(v);
  }
  std::string get() {
    std::lock_guard lock(mutex);
    return text;
  }
};
GuardedText LANGUAGE;
GuardedText HINT;

// The window objects. Main thread only: the record is thread-local, and it is rebuilt when
// an overlay on another platform uses it.
struct Pill {
  std::weak_ptr<Platform> owner;
  std::array<ViewId, 4> bars{};
  ViewId panel = 0;
  ViewId content = 0;
  ViewId label = 0;
  double pad = 0;         // layout of the last presentation, read by layout_bars
  double bars_width = 0;  // 0 while the bars are hidden
  double height = 26;
};
// Empty until the first create, show, notice, hide or set_level on this thread builds it.
thread_local std::optional<Pill> PILL;

// Creates the panel, its content box, one label and four bar boxes as children of the content. The
// first present replaces the initial 120 by 26 frame.
Pill build(const std::shared_ptr<Platform>& p) {
  auto& ui = p->pill_ui();
  Pill pill;
  pill.owner = p;
  pill.panel = ui.create_panel({0, 0, 120, 26}, 0x80);
  platform::PanelConfig config;
  config.released_when_closed = false;
  config.opaque = false;
  config.clear_background = true;
  config.has_shadow = true;
  config.level = 25;
  config.ignores_mouse_events = true;
  config.hides_on_deactivate = false;
  config.collection_behavior = 1 + 16 + 64 + 256;
  ui.configure_panel(pill.panel, config);
  pill.content = ui.create_box(0);
  ui.set_content_view(pill.panel, pill.content);
  pill.label = ui.create_label(pill.content);
  for (auto& bar : pill.bars) bar = ui.create_box(pill.content);
  return pill;
}

Pill& pill_for(const std::shared_ptr<Platform>& p) {
  // The locked weak pointer is compared with p, so the record is rebuilt when its platform has
  // expired or is another one.
  if (!PILL || PILL->owner.lock() != p) PILL = build(p);
  return *PILL;
}

// Returns early while bars_width is 0, which present stores when the content has no bars, so
// set_level on a text-only pill moves nothing.
void layout_bars(Platform& p, const Pill& pill) {
  if (pill.bars_width <= 0) return;
  auto& ui = p.pill_ui();
  const auto frames = bar_frames(pill.pad, pill.bars_width, pill.height, LEVEL.load());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ui.set_frame(pill.bars[i], frames[i]);
    // Half the width makes both ends of each bar fully round.
    ui.set_corner_radius(pill.bars[i], frames[i].w / 2);
  }
}

void present(const std::shared_ptr<Platform>& p, const std::optional<std::string>& notice) {
  auto& pill = pill_for(p);
  auto& ui = p->pill_ui();
  const std::uint8_t theme = THEME.load();
  // Theme 1 forces light, 2 follows the system preference, and any other value gives dark.
  const bool light = theme == 1 || (theme == 2 && theme::os_prefers_light(*p));
  const auto colours = pill_colours(light, ROUTED.load());
  ui.set_fill_colour(pill.content, colours.background);

  const auto metrics = pill_metrics(SCALE.load());
  ui.set_corner_radius(pill.content, metrics.radius);
  ui.set_label_bold_font(pill.label, metrics.font_size);
  ui.set_label_colour(pill.label, colours.text);

  const auto content = pill_content(SHOWS.load(), notice, LANGUAGE.get(), HINT.get());
  ui.set_label_text(pill.label, content.text);
  // The label is measured only after its text and font are set, because pill_geometry sizes the
  // panel around that measurement.
  const auto text = ui.intrinsic_size(pill.label);
  const auto geometry = pill_geometry(metrics.height, content, text, ui.main_screen_visible_frame());

  ui.set_panel_frame(pill.panel, geometry.panel, true);
  ui.set_frame(pill.content, {0, 0, geometry.panel.w, geometry.panel.h});
  ui.set_frame(pill.label, geometry.label);
  ui.set_hidden(pill.label, content.text.empty());

  // Stored so that layout_bars, when set_level calls it alone, uses this presentation's geometry.
  pill.pad = geometry.pad;
  pill.bars_width = geometry.bars_width;
  pill.height = metrics.height;

  for (auto bar : pill.bars) {
    ui.set_hidden(bar, !content.bars);
    ui.set_fill_colour(bar, colours.bars);
  }
  // Runs after the record is updated, because layout_bars reads pad, bars_width and height from
  // it.
  layout_bars(*p, pill);
  ui.order_front_regardless(pill.panel);
}

// Runs `work` on the main thread: inline when already there, else queued behind earlier calls.
template <typename F>
void on_main(const std::shared_ptr<Platform>& p, F work) {
  // The queued lambda holds its own copy of the shared_ptr, so the platform outlives the queued
  // work.
  if (p->main_thread().is_main()) {
    work(p);
    return;
  }
  p->main_thread().post([p, work = std::move(work)]() mutable { work(p); });
}

}  // namespace

void Overlay::create() const {
  on_main(platform_, [](const std::shared_ptr<Platform>& p) { pill_for(p); });
}

void Overlay::show() const {
  // Checked on the calling thread: while SHOWS is 3 nothing is queued, though show_notice still
  // presents.
  if (SHOWS.load() == 3) return;
  on_main(platform_, [](const std::shared_ptr<Platform>& p) { present(p, std::nullopt); });
}

void Overlay::show_notice(std::string_view text) const {
  // The text is copied into the lambda because the caller's view may be gone before queued work
  // runs.
  on_main(platform_,
          [notice = std::string(text)](const std::shared_ptr<Platform>& p) { present(p, notice); });
}

void Overlay::hide() const {
  // Hiding before anything was shown still builds the record first, then orders the panel out.
  on_main(platform_, [](const std::shared_ptr<Platform>& p) { p->pill_ui().order_out(pill_for(p).panel); });
}

void Overlay::set_level(float level) const {
  // NaN compares false both ways; it reads as silence.
  LEVEL.store(level > 0.0f ? std::min(level, 1.0f) : 0.0f);
  // Only the bars move; colours and text wait for the next presentation.
  on_main(platform_, [](const std::shared_ptr<Platform>& p) { layout_bars(*p, pill_for(p)); });
}

// Only stored; the next show or notice picks it up.
void Overlay::set_language(std::string_view label) { LANGUAGE.set(label); }

void Overlay::set_hint(std::string_view hint) { HINT.set(hint); }

void set_pill_theme(std::uint8_t theme) { THEME.store(theme); }

void set_pill_appearance(std::uint8_t shows, std::uint8_t scale_percent) {
  SHOWS.store(shows);
  // Example: 200 is stored as 150 and 30 as 50, so pill_metrics gives heights from 13 to 39.
  SCALE.store(std::clamp<std::uint32_t>(scale_percent, 50, 150));
}

void set_routed_off_device(bool routed) { ROUTED.store(routed); }

}  // namespace orvane_macshell::overlay
