#pragma once
// The system appearance, read from the user defaults on the calling thread.

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::theme {

// True unless "AppleInterfaceStyle" says "dark" (ASCII case ignored); no value means light.
bool os_prefers_light(platform::Platform& platform);
// The same answer, asked for the menu bar.
bool os_taskbar_prefers_light(platform::Platform& platform);

}  // namespace orvane_macshell::theme
