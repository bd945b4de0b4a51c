/*
 * Stands in for posting synthetic key events, which are created here as local records. Posting
 * logs each record and acts like a focused text field: it collects typed text and pastes the
 * pasteboard's string on Command-V. A test can make source or event creation fail, preset the
 * paste keys, and forward posted events to the simulated keyboard tap. Text is collected as UTF-16
 * and turned back into UTF-8 when read.
 */
#include "orvane/macshell/sim/synthetic_keys.hpp"

#include "orvane/core/unicode.hpp"
#include "orvane/macshell/sim/keyboard.hpp"
#include "orvane/macshell/sim/pasteboard.hpp"

namespace orvane_macshell::sim {

namespace {

constexpr std::uint16_t kKeyV = 9;  // kVK_ANSI_V

class Source final : public platform::EventSource {};

// Each event carries its PostedEvent record, and post reads it back by casting, so only events
// made here may be posted.
class Event final : public platform::SyntheticEvent {
 public:
  Event(std::uint16_t code, bool down) {
    rec.code = code;
    rec.key_down = down;
  }
  void set_flags(std::uint64_t flags) override { rec.flags = flags; }
  void set_unicode_string(std::u16string_view units) override { rec.text.assign(units); }
  PostedEvent rec;
};

}  // namespace

SimSyntheticKeys::SimSyntheticKeys(std::shared_ptr<SimPasteboard> pasteboard,
                                   std::shared_ptr<SimKeyboard> keyboard)
    : pasteboard_(std::move(pasteboard)), keyboard_(std::move(keyboard)) {}

std::shared_ptr<platform::EventSource> SimSyntheticKeys::create_source(int) {
  std::lock_guard lock(mutex_);
  if (fail_source_) return nullptr;
  return std::make_shared<Source>();
}

std::unique_ptr<platform::SyntheticEvent> SimSyntheticKeys::create_keyboard_event(platform::EventSource&,
                                                                                  std::uint16_t key_code,
                                                                                  bool key_down) {
  std::lock_guard lock(mutex_);
  // events_left_ counts the remaining events. A value of 0 fails every creation, a positive value
  // fails after that many, and a negative value never runs out: after fail_events_after(2) the
  // third call returns null.
  if (events_left_ == 0) return nullptr;
  if (events_left_ > 0) --events_left_;
  return std::make_unique<Event>(key_code, key_down);
}

platform::PasteKeys SimSyntheticKeys::paste_keys(platform::EventSource&) {
  std::lock_guard lock(mutex_);
  return paste_keys_;
}

std::unique_ptr<platform::SyntheticEvent> SimSyntheticKeys::create_paste_event(platform::EventSource& source,
                                                                               bool key_down) {
  // Built on create_keyboard_event, so it uses up the same event budget and can fail the same way.
  auto event = create_keyboard_event(source, kKeyV, key_down);
  if (event) event->set_flags(platform::kFlagCommand);
  return event;
}

void SimSyntheticKeys::set_paste_keys(platform::PasteKeys keys) {
  std::lock_guard lock(mutex_);
  paste_keys_ = std::move(keys);
}

void SimSyntheticKeys::post(int tap_location, platform::SyntheticEvent& event) {
  // Copies the record, so later changes to the event do not alter the log.
  PostedEvent rec = static_cast<Event&>(event).rec;
  rec.tap_location = tap_location;
  bool forward = false;
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(rec);
    // The switch is read under the lock but used after release, so the keyboard injection does not
    // run under mutex_.
    forward = forward_;
  }
  // The focused application acts on key-down, as a text field does.
  if (rec.key_down) {
    if (rec.code == kKeyV && (rec.flags & platform::kFlagCommand) != 0) {
      // The pasteboard is read before mutex_ is taken, so the two locks are never held together.
      const auto text = pasteboard_->string();
      std::lock_guard lock(mutex_);
      ++pastes_;
      // An empty pasteboard still counts as a paste but adds no text.
      if (text) received_ += orvane_core::unicode::to_utf16(*text);
    } else if (!rec.text.empty()) {
      std::lock_guard lock(mutex_);
      received_ += rec.text;
    }
  }
  // Both key-down and key-up events are forwarded, and the result of the injection is discarded.
  if (forward && keyboard_) {
    (void)keyboard_->inject(platform::TapEvent{rec.key_down ? platform::kEventKeyDown : platform::kEventKeyUp,
                                               rec.code, rec.flags, false});
  }
}

void SimSyntheticKeys::fail_source(bool fail) {
  std::lock_guard lock(mutex_);
  fail_source_ = fail;
}

void SimSyntheticKeys::fail_events_after(long n) {
  std::lock_guard lock(mutex_);
  events_left_ = n;
}

std::vector<PostedEvent> SimSyntheticKeys::posted() {
  std::lock_guard lock(mutex_);
  return posted_;
}

std::string SimSyntheticKeys::received_text() {
  std::lock_guard lock(mutex_);
  return orvane_core::unicode::from_utf16(received_);
}

std::size_t SimSyntheticKeys::paste_count() {
  std::lock_guard lock(mutex_);
  return pastes_;
}

void SimSyntheticKeys::forward_to_tap(bool on) {
  std::lock_guard lock(mutex_);
  forward_ = on;
}

}  // namespace orvane_macshell::sim
