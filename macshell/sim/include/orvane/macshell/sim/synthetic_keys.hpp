#pragma once
// Simulated synthetic keys. Posted events go to a simulated focused application (Command+V
// pastes the pasteboard's string, Unicode events type their text) and to the simulated tap.
// The paste chord is the Mac's, Command+V, unless a test says the focused window has none.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/macshell/platform/synthetic_keys.hpp"

namespace orvane_macshell::sim {

class SimKeyboard;
class SimPasteboard;

struct PostedEvent {
  int tap_location = 0;
  std::uint16_t code = 0;
  bool key_down = false;
  std::uint64_t flags = 0;
  std::u16string text;
};

class SimSyntheticKeys final : public platform::SyntheticKeys {
 public:
  SimSyntheticKeys(std::shared_ptr<SimPasteboard> pasteboard, std::shared_ptr<SimKeyboard> keyboard);

  std::shared_ptr<platform::EventSource> create_source(int state_id) override;
  std::unique_ptr<platform::SyntheticEvent> create_keyboard_event(platform::EventSource& source,
                                                                  std::uint16_t key_code,
                                                                  bool key_down) override;
  platform::PasteKeys paste_keys(platform::EventSource& source) override;
  std::unique_ptr<platform::SyntheticEvent> create_paste_event(platform::EventSource& source,
                                                               bool key_down) override;
  void post(int tap_location, platform::SyntheticEvent& event) override;

  // Test controls.
  // What `paste_keys` answers from now on.
  void set_paste_keys(platform::PasteKeys keys);
  void fail_source(bool fail);
  // Event creations succeed `n` more times, then fail (until reset with -1).
  void fail_events_after(long n);
  std::vector<PostedEvent> posted();
  // What the focused application received, as UTF-8.
  std::string received_text();
  std::size_t paste_count();
  // Whether posted events also reach the simulated tap (on by default).
  void forward_to_tap(bool on);

 private:
  std::shared_ptr<SimPasteboard> pasteboard_;
  std::shared_ptr<SimKeyboard> keyboard_;
  std::mutex mutex_;
  bool fail_source_ = false;
  long events_left_ = -1;
  bool forward_ = true;
  platform::PasteKeys paste_keys_{true, "cmd+v", {}};
  std::vector<PostedEvent> posted_;
  std::u16string received_;
  std::size_t pastes_ = 0;
};

}  // namespace orvane_macshell::sim
