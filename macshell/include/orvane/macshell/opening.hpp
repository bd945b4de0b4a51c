#pragma once
// The texts of a page, folder or settings window that did not open, in the interface language.

#include <string>
#include <string_view>

#include "orvane/macshell/platform/workspace.hpp"

namespace orvane_macshell::opening {

// Why it did not open.
std::string reason(const platform::OpenFailure& failure);
// "could not open {place}: {reason}".
std::string could_not_open(std::string_view place, const platform::OpenFailure& failure);
// The settings window the pane is in, as the error texts name it.
std::string settings_place(platform::SettingsPane pane);

}  // namespace orvane_macshell::opening
