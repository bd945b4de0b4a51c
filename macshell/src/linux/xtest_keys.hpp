#pragma once
// Synthetic keys on an X11 desktop through XTest, on a connection of their own: the paste
// chord the focused window binds (Ctrl+V, Ctrl+Shift+V in most terminals, none in xterm and
// its kin) and Unicode text, typed by lending spare keycodes the keysyms it needs and giving
// them back when the typing source is released.

#include <mutex>
#include <string>

#include "linux/x11_display.hpp"
#include "orvane/macshell/platform/synthetic_keys.hpp"

namespace orvane_macshell::linux_desktop {

class XTestKeys final : public platform::SyntheticKeys {
 public:
  // Null (and the reason kept) when no display with XTest can be had.
  std::shared_ptr<platform::EventSource> create_source(int state_id) override;
  std::unique_ptr<platform::SyntheticEvent> create_keyboard_event(platform::EventSource& source,
                                                                  std::uint16_t key_code,
                                                                  bool key_down) override;
  platform::PasteKeys paste_keys(platform::EventSource& source) override;
  std::unique_ptr<platform::SyntheticEvent> create_paste_event(platform::EventSource& source,
                                                               bool key_down) override;
  void post(int tap_location, platform::SyntheticEvent& event) override;

  // The XTest connection is open (opening it now if it can be).
  bool open();

  class Source;

 private:
  bool open_locked();

  std::mutex mutex_;
  DisplayPtr display_;  // guarded by mutex_
  std::string why_;     // guarded by mutex_
};

}  // namespace orvane_macshell::linux_desktop
