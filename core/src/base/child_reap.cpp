/*
 * Waits on child processes with waitpid: a blocking wait that retries interrupted calls, a
 * non-blocking check whether a child has ended, and a readable text for the raw status that either
 * one returns.
 */
#include <orvane/core/child_reap.hpp>

#include <sys/wait.h>

#include <fmt/format.h>

#include <cerrno>

namespace orvane_core::child_reap {

std::expected<int, int> wait(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    // A result that is neither this pid nor an interrupted call ends the wait; a non-negative
    // mismatch sets no errno, so it is reported as ECHILD.
    return std::unexpected(r < 0 ? errno : ECHILD);
  }
}

std::optional<int> if_ended(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

std::string describe(int status) {
  if (WIFEXITED(status)) return fmt::format("exit status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return fmt::format("killed by signal {}", WTERMSIG(status));
  return fmt::format("wait status {}", status);
}

}  // namespace orvane_core::child_reap
