/*
 * Records the calls a floating pill window makes into an in-memory scene of panels, boxes and
 * labels keyed by id, so tests can inspect frames, colours, text and visibility without drawing.
 * Each platform-facing call first counts itself if made off the main thread, then edits the view
 * under the mutex. Calls that name an unknown id do nothing. Ids come from one increasing counter
 * shared by all view kinds. The test-side methods scene, view, set_main_screen and off_main_calls
 * skip the thread check.
 */
#include "orvane/macshell/sim/pill_ui.hpp"

#include <cmath>

#include "orvane/core/unicode.hpp"

namespace orvane_macshell::sim {

using platform::Rect;
using platform::ViewId;

SimPillUi::SimPillUi(std::shared_ptr<platform::MainThread> main_thread) : main_(std::move(main_thread)) {}

// Counts rather than aborts, so a test can assert afterwards that off_main_calls is zero.
void SimPillUi::check_thread() {
  if (!main_->is_main()) {
    std::lock_guard lock(mutex_);
    ++off_main_;
  }
}

// Callers hold mutex_ before calling this and use the pointer only while it is held.
SimView* SimPillUi::find(ViewId id) {
  auto it = views_.find(id);
  return it == views_.end() ? nullptr : &it->second;
}

ViewId SimPillUi::create_panel(Rect content, std::uint64_t style_mask) {
  check_thread();
  std::lock_guard lock(mutex_);
  SimView v;
  v.kind = SimView::Kind::Panel;
  v.frame = content;
  v.style_mask = style_mask;
  // Stores under the current id, then advances the counter, so ids are handed out in order and are
  // not reused.
  views_[next_] = v;
  return next_++;
}

void SimPillUi::configure_panel(ViewId panel, const platform::PanelConfig& config) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(panel)) v->config = config;
}

ViewId SimPillUi::create_box(ViewId parent) {
  check_thread();
  std::lock_guard lock(mutex_);
  SimView v;
  v.kind = SimView::Kind::Box;
  v.parent = parent;
  views_[next_] = v;
  return next_++;
}

void SimPillUi::set_content_view(ViewId panel, ViewId box) {
  check_thread();
  std::lock_guard lock(mutex_);
  // Links both directions; if either id is unknown, only the other side is updated.
  if (auto* p = find(panel)) p->content = box;
  if (auto* b = find(box)) b->parent = panel;
}

ViewId SimPillUi::create_label(ViewId parent) {
  check_thread();
  std::lock_guard lock(mutex_);
  SimView v;
  v.kind = SimView::Kind::Label;
  v.parent = parent;
  views_[next_] = v;
  return next_++;
}

void SimPillUi::set_frame(ViewId view, Rect frame) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(view)) v->frame = frame;
}

void SimPillUi::set_hidden(ViewId view, bool hidden) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(view)) v->hidden = hidden;
}

void SimPillUi::set_fill_colour(ViewId box, platform::Colour colour) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(box)) v->fill = colour;
}

void SimPillUi::set_corner_radius(ViewId box, double radius) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(box)) v->corner_radius = radius;
}

void SimPillUi::set_label_text(ViewId label, std::string_view text) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(label)) v->text.assign(text);
}

void SimPillUi::set_label_bold_font(ViewId label, double size) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(label)) {
    v->font_size = size;
    v->bold = true;
  }
}

void SimPillUi::set_label_colour(ViewId label, platform::Colour colour) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(label)) v->text_colour = colour;
}

platform::Size SimPillUi::intrinsic_size(ViewId label) {
  check_thread();
  std::lock_guard lock(mutex_);
  const auto* v = find(label);
  // A missing label or empty text measures as zero by zero.
  if (!v || v->text.empty()) return {0, 0};
  const double n = static_cast<double>(orvane_core::unicode::scalar_count(v->text));
  // A rough text metric: width is 0.6 of the font size per Unicode scalar and height is 1.2 of it,
  // so five scalars at size 10 give 30 by 12. Counting scalars rather than bytes keeps non-ASCII
  // text from measuring wider.
  return {n * v->font_size * 0.6, v->font_size * 1.2};
}

std::optional<Rect> SimPillUi::main_screen_visible_frame() {
  check_thread();
  std::lock_guard lock(mutex_);
  // nullopt stands for no main screen, as set by set_main_screen.
  return screen_;
}

// The unnamed third argument is ignored; only the frame is stored.
void SimPillUi::set_panel_frame(ViewId panel, Rect frame, bool) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(panel)) v->frame = frame;
}

void SimPillUi::order_front_regardless(ViewId panel) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(panel)) v->on_screen = true;
}

void SimPillUi::order_out(ViewId panel) {
  check_thread();
  std::lock_guard lock(mutex_);
  if (auto* v = find(panel)) v->on_screen = false;
}

std::map<ViewId, SimView> SimPillUi::scene() {
  std::lock_guard lock(mutex_);
  return views_;
}

std::optional<SimView> SimPillUi::view(ViewId id) {
  std::lock_guard lock(mutex_);
  if (auto* v = find(id)) return *v;
  return std::nullopt;
}

void SimPillUi::set_main_screen(std::optional<Rect> visible_frame) {
  std::lock_guard lock(mutex_);
  screen_ = visible_frame;
}

std::size_t SimPillUi::off_main_calls() {
  std::lock_guard lock(mutex_);
  return off_main_;
}

}  // namespace orvane_macshell::sim
