/*
 * Blocks the calling thread for the given duration through the standard library.
 */
#include "orvane/macshell/platform/clock.hpp"

#include <thread>

namespace orvane_macshell::platform {

void SystemClock::sleep_for(std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); }

}  // namespace orvane_macshell::platform
