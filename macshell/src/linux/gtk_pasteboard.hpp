#pragma once
// The pasteboard on a GTK desktop: the CLIPBOARD selection, read and offered on the main
// thread. The selection has one item; each of its targets is one (type, data) pair. The
// change count moves with our own writes and when another program takes the selection.

#include <memory>

#include "orvane/macshell/platform/main_thread.hpp"
#include "orvane/macshell/platform/pasteboard.hpp"

namespace orvane_macshell::linux_desktop {

class GtkPasteboard final : public platform::Pasteboard {
 public:
  explicit GtkPasteboard(std::shared_ptr<platform::MainThread> main_thread);
  ~GtkPasteboard() override;

  // Every target of the current owner with its data; no items when the selection is empty.
  std::optional<std::vector<platform::PasteboardItem>> items() override;
  std::int64_t clear_contents() override;
  bool set_string(platform::PasteboardItem& item, std::string_view text, std::string_view type) override;
  bool set_data(platform::PasteboardItem& item, std::vector<std::uint8_t> data,
                std::string_view type) override;
  // Offers the items' pairs as targets (the first of a repeated target wins); the string type
  // goes out under the usual text targets, the concealed mark as a password-manager hint.
  // A write without the transient mark (a restore) may be kept by the clipboard manager.
  bool write_objects(const std::vector<platform::PasteboardItem>& items) override;
  std::int64_t change_count() override;
  // Hands what we offer to the desktop's clipboard manager, if one runs (GTK waits for its
  // answer at most ten seconds); without one, the clipboard empties when we exit.
  void keep_after_exit() override;

  struct State;

 private:
  std::shared_ptr<platform::MainThread> main_;
  std::shared_ptr<State> state_;  // main thread only
};

}  // namespace orvane_macshell::linux_desktop
