#pragma once
// The recording pill: a small always-on-top panel near the bottom of the main screen with
// four level bars, the dictation language's label and short notices. Callable from any
// thread; every window operation is carried out on the main thread (inline there, otherwise
// queued in call order), so no call ever waits.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::overlay {

// The pill's handle on one platform; the settings below are process-wide and the pill's
// window objects belong to the main thread. Copies share the platform.
class Overlay {
 public:
  // Work queued for the main thread keeps `platform` alive until it has run.
  explicit Overlay(std::shared_ptr<platform::Platform> platform) : platform_(std::move(platform)) {}
  // Builds the pill's window objects (once per main thread and platform).
  void create() const;
  // Presents the pill with bars and/or the label as the appearance says; does nothing,
  // on the calling thread, when the pill is set to hidden.
  void show() const;
  // Presents `text` as a notice without bars, whatever the appearance says.
  void show_notice(std::string_view text) const;
  // Takes the pill off the screen.
  void hide() const;
  // Stores the input level (clamped to 0..1) at once, then relays the bars out on the main thread.
  void set_level(float level) const;
  // The language label for the next presentation (such as "EN").
  static void set_language(std::string_view label);
  // The hint shown after the label at the next presentation; empty for none.
  static void set_hint(std::string_view hint);

 private:
  std::shared_ptr<platform::Platform> platform_;
};

// The pill's theme for the next presentation: 0 dark, 1 light, 2 follow the system.
void set_pill_theme(std::uint8_t theme);
// What the pill shows (0 bars, 1 label, 2 both, 3 hidden) and its size in percent, stored
// limited to 50..150, for the next presentation.
void set_pill_appearance(std::uint8_t shows, std::uint8_t scale_percent);
// Whether the dictation is processed off this device; the bars are then drawn orange.
void set_routed_off_device(bool routed);

}  // namespace orvane_macshell::overlay
