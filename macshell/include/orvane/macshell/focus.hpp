#pragma once
// The frontmost application, Accessibility trust and secure event input. Runs on the
// calling thread.

#include <chrono>
#include <cstdint>
#include <string>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::focus {

// The frontmost application at one moment.
struct ForegroundInfo {
  std::string app_id;     // bundle id, else localized name, else empty
  std::uint32_t pid = 0;  // 0 when none (or negative)

  // The frontmost application is this process.
  bool is_self(platform::Platform& platform) const;
  // One of the editors that show bidirectional isolation marks as visible characters.
  bool flags_directional_marks() const;
  bool operator==(const ForegroundInfo&) const = default;
};

// The frontmost application now; empty id and pid 0 when there is none.
ForegroundInfo capture(platform::Platform& platform);
// Whether the process is trusted for Accessibility; with `prompt` macOS may show its prompt.
bool ax_trusted(platform::Platform& platform, bool prompt);
// Whether secure event input is on. The wait is not used on this platform: the answer is immediate.
bool secure_field_state(platform::Platform& platform, std::chrono::milliseconds wait);

}  // namespace orvane_macshell::focus
