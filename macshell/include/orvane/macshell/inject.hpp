#pragma once
// Text insertion into the focused application: paste with Command+V and restore the
// clipboard, or type Unicode key events when the pasteboard refuses. Runs on the calling
// thread; returns what happened instead of logging it.

#include <cstdint>
#include <string>
#include <string_view>

#include "orvane/macshell/focus.hpp"
#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::inject {

using focus::ForegroundInfo;

struct InjectOptions {
  std::uint64_t restore_delay_ms = 500;  // pause after the paste before the clipboard is restored
  unsigned type_chunk = 20;              // UTF-16 units per typed event (2..20 used)
  std::uint64_t type_delay_ms = 1;       // pause after each typed chunk
};

enum class Mechanism { Paste, Type };
// "Paste" or "Type".
std::string_view display(Mechanism m);

struct InjectReport {
  std::string detail;  // one line for the log
  bool ok = false;     // handed to the focused application, or nothing to hand
  Mechanism mechanism = Mechanism::Paste;
  bool secure = false;  // refused because secure event input is on
};

// Inserts UTF-8 `text` where the keyboard focus is. `target` is not consulted on this platform.
// The user's clipboard survives every outcome, unless another writer replaced it meanwhile.
InjectReport inject_text(platform::Platform& platform, std::string_view text, const ForegroundInfo& target,
                         const InjectOptions& options);

}  // namespace orvane_macshell::inject
