#pragma once
// Reaping our own child processes, for every launcher: no child of ours stays a zombie.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>

namespace orvane_core::child_reap {

// Waits for `pid` to end and reaps it, waiting again when a signal interrupts:
// its wait status, or the errno (ECHILD when it is not our child).
std::expected<int, int> wait(pid_t pid);

// Reaps `pid` when it has ended, without waiting: its wait status; none while
// it runs or when it is not our child.
std::optional<int> if_ended(pid_t pid);

// "exit status N" or "killed by signal N".
std::string describe(int status);

}  // namespace orvane_core::child_reap
