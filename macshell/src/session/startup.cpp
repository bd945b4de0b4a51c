/*
 * Measures how long the process has run from the platform's recorded start time and wall clock,
 * giving nothing when the start is unknown or the clock reads before the epoch or before the
 * start.
 */
#include "orvane/macshell/startup.hpp"

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::startup {

std::optional<std::chrono::nanoseconds> since_process_start(platform::Platform& p) {
  const auto start = p.system_info().process_start_time();
  if (!start) return std::nullopt;
  const auto now = p.clock().system_now();
  const auto epoch = std::chrono::system_clock::time_point{};
  if (now < epoch || now < *start) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now - *start);
}

}  // namespace orvane_macshell::startup
