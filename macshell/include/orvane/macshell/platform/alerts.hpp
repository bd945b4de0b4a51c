#pragma once
// Alerts: modal alerts. Main thread only.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane_macshell::platform {

inline constexpr long kAlertFirstButton = 1000;  // NSAlertFirstButtonReturn

struct AlertRequest {
  std::string title;
  std::string body;
  std::vector<std::string> buttons;  // in the order added
  int style = 0;                     // 0 warning, 1 informational
  // The button that Return presses; absent: the first. A question whose "Yes" destroys data
  // names its safe answer here.
  std::optional<std::size_t> default_button;
  // Laid out right to left, as the interface language reads.
  bool right_to_left = false;
};

class Alerts {
 public:
  virtual ~Alerts() = default;
  // activateIgnoringOtherApps: true.
  virtual void activate_app() = 0;
  // Runs the alert modally; the response (kAlertFirstButton + index of the chosen button).
  virtual long run_modal(const AlertRequest& request) = 0;
};

}  // namespace orvane_macshell::platform
