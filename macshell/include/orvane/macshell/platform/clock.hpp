#pragma once
// Clock: monotonic time, wall time and sleeping. Every wait of the platform layer goes
// through it so that tests run on virtual time.

#include <chrono>

namespace orvane_macshell::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic now; the base of deadlines.
  virtual std::chrono::steady_clock::time_point now() = 0;
  // Wall-clock now (since the Unix epoch).
  virtual std::chrono::system_clock::time_point system_now() = 0;
  // Blocks the calling thread for `d` (virtual clocks may return at once).
  virtual void sleep_for(std::chrono::nanoseconds d) = 0;
};

// The machine's own clocks; every platform's product uses it.
class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point system_now() override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::nanoseconds d) override;
};

}  // namespace orvane_macshell::platform
