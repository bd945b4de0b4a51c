#pragma once
// SyntheticKeys: keyboard events made and posted by this program.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvane_macshell::platform {

inline constexpr int kSourceStateHidSystem = 1;  // kCGEventSourceStateHIDSystemState
inline constexpr int kHidEventTap = 0;           // kCGHIDEventTap
inline constexpr std::uint64_t kFlagCommand = 0x100000;
inline constexpr std::uint64_t kFlagShift = 0x20000;

class EventSource {
 public:
  virtual ~EventSource() = default;
};

class SyntheticEvent {
 public:
  virtual ~SyntheticEvent() = default;
  virtual void set_flags(std::uint64_t flags) = 0;
  // CGEventKeyboardSetUnicodeString.
  virtual void set_unicode_string(std::u16string_view units) = 0;
};

// How the window that has the focus pastes the clipboard, as this platform knows it.
struct PasteKeys {
  bool pastes = false;  // a chord is known to paste the clipboard there
  std::string chord;    // the keys the paste events send, for the log ("ctrl+shift+v"); empty when none
  std::string window;   // what the platform took the window for, for the log; may be empty
};

class SyntheticKeys {
 public:
  virtual ~SyntheticKeys() = default;
  // An event source with the given state id; null on failure.
  virtual std::shared_ptr<EventSource> create_source(int state_id) = 0;
  // A keyboard event for `key_code`; null on failure.
  virtual std::unique_ptr<SyntheticEvent> create_keyboard_event(EventSource& source, std::uint16_t key_code,
                                                                bool key_down) = 0;
  // The paste keys of the window focused now; the paste events of `source` send them.
  virtual PasteKeys paste_keys(EventSource& source) = 0;
  // One half of the paste chord `paste_keys` chose; null on failure.
  virtual std::unique_ptr<SyntheticEvent> create_paste_event(EventSource& source, bool key_down) = 0;
  // Posts the event at `tap_location`.
  virtual void post(int tap_location, SyntheticEvent& event) = 0;
};

}  // namespace orvane_macshell::platform
