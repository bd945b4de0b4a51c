/*
 * Launches processes for tests and logs every spawn. A test can make spawns fail with a chosen
 * errno, and the open command is faked with a preset exit status instead of being run. Other
 * programs really start through posix_spawn and are reaped with waitpid. wait checks the faked
 * runs before calling waitpid.
 */
#include "orvane/macshell/sim/process_launcher.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace orvane_macshell::sim {

std::expected<int, std::error_code> SimProcessLauncher::spawn(const std::filesystem::path& program,
                                                              const std::vector<std::string>& args) {
  {
    std::lock_guard lock(mutex_);
    launches_.push_back({program.string(), args});
    // The launch is logged before the failure check, so failed spawns still show up in launches.
    if (fail_ != 0) return std::unexpected(std::error_code(fail_, std::generic_category()));
    if (program == kOpenCommand) {
      // This machine has no "open"; the run is recorded and finishes at once.
      const int pid = next_fake_++;
      // Encodes the exit code the way waitpid reports a normal exit, with the low byte shifted up
      // one byte: exit code 3 becomes 0x300.
      fake_status_[pid] = (open_exit_ & 0xFF) << 8;
      return pid;
    }
  }
  // owned must outlive the posix_spawn call because argv points into its strings; argv[0] is the
  // program path.
  std::vector<std::string> owned;
  owned.reserve(args.size() + 1);
  owned.push_back(program.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The path is used as given, since posix_spawn does not search PATH.
  const int rc = ::posix_spawn(&pid, owned[0].c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(std::error_code(rc, std::generic_category()));
  return static_cast<int>(pid);
}

std::expected<int, std::error_code> SimProcessLauncher::wait(int pid) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = fake_status_.find(pid); it != fake_status_.end()) {
      const int status = it->second;
      // A faked status can be collected once; a second wait on the same pid falls through to
      // waitpid.
      fake_status_.erase(it);
      return status;
    }
  }
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, 0);
    if (r == pid) return status;
    // Retries when a signal interrupts the wait; any other failure is returned as the errno error.
    if (r < 0 && errno == EINTR) continue;
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
}

std::vector<LaunchRecord> SimProcessLauncher::launches() {
  std::lock_guard lock(mutex_);
  return launches_;
}

void SimProcessLauncher::set_open_exit_code(int code) {
  std::lock_guard lock(mutex_);
  open_exit_ = code;
}

void SimProcessLauncher::fail_spawn(int error_number) {
  std::lock_guard lock(mutex_);
  fail_ = error_number;
}

}  // namespace orvane_macshell::sim
