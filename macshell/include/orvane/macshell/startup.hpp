#pragma once
// The age of the running process.

#include <chrono>
#include <optional>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::startup {

// Wall time since this process was created; absent when the start time cannot be read or the
// clock reads before the epoch or before the start.
std::optional<std::chrono::nanoseconds> since_process_start(platform::Platform& platform);

}  // namespace orvane_macshell::startup
