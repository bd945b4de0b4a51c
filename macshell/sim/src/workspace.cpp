#include "orvane/macshell/sim/workspace.hpp"

#include <unistd.h>

namespace orvane_macshell::sim {

std::optional<platform::FrontApp> SimWorkspace::frontmost() {
  std::lock_guard lock(mutex_);
  return front_;
}

std::int64_t SimWorkspace::current_pid() { return static_cast<std::int64_t>(::getpid()); }

void SimWorkspace::set_frontmost(std::optional<platform::FrontApp> app) {
  std::lock_guard lock(mutex_);
  front_ = std::move(app);
}

}  // namespace orvane_macshell::sim
