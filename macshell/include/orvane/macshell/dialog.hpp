#pragma once
// Modal alerts. They always run on the main thread: inline there, otherwise handed to it
// while the caller waits. Never call them from a task the main thread itself waits for.

#include <string>
#include <string_view>
#include <vector>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::dialog {

enum class AlertStyle : int { Warning = 0, Informational = 1 };

// Activates the application and runs a modal alert with the buttons in order; the index of
// the chosen button (0 for the first).
long run_alert(platform::Platform& platform, std::string_view title, std::string_view body,
               const std::vector<std::string>& buttons, AlertStyle style);
// A warning with "Yes" and "No", "No" the default; true only for "Yes".
bool ask_yes_no(platform::Platform& platform, std::string_view title, std::string_view body);
// An informational alert with "OK"; returns when it is closed.
void inform(platform::Platform& platform, std::string_view title, std::string_view body);

}  // namespace orvane_macshell::dialog
