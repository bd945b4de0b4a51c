/*
 * Starts programs as children through fork and execve with an absolute path, reporting an exec
 * failure to the caller instead of a silent exit. Requests for the open command are refused with
 * an error in a private category, as there are no bundles to open. A program equal to this
 * executable gets its own session and can outlive us; any other child is sent SIGTERM when the
 * parent dies. wait reaps a pid through the shared helper.
 */
#include "linux/process_launcher.hpp"

#include <orvane/core/child_reap.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace orvane_macshell::linux_desktop {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpenCommand = "/usr/bin/open";
class OpenCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "desktop-open"; }
  std::string message(int) const override { return "this desktop has no application bundles"; }
};

}  // namespace

const std::error_category& open_category() {
  static const OpenCategory c;
  return c;
}

DesktopLauncher::DesktopLauncher(std::optional<fs::path> self) : self_(std::move(self)) {}

std::expected<int, std::error_code> DesktopLauncher::spawn(const fs::path& program,
                                                           const std::vector<std::string>& args) {
  // Refused before any fork, with the error code kNoBundles in open_category.
  if (program == kOpenCommand) return std::unexpected(std::error_code(kNoBundles, open_category()));
  return start(program, args);
}

std::expected<int, std::error_code> DesktopLauncher::start(const fs::path& program,
                                                           const std::vector<std::string>& args) {
  if (!program.is_absolute()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::vector<std::string> owned{program.string()};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Only a start of this same executable is detached.
  const bool outlives_us = self_ && program == *self_;
  // The exec failure travels back through a close-on-exec pipe.
  int report[2];
  // With close-on-exec, a successful execve closes the write end and the parent reads end of file;
  // a failed one leaves it open for the child to send errno.
  if (::pipe2(report, O_CLOEXEC) != 0)
    return std::unexpected(std::error_code(errno, std::generic_category()));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(std::error_code(e, std::generic_category()));
  }
  if (pid == 0) {
    if (outlives_us) {
      ::setsid();
    } else {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // The parent may already have died before prctl took effect; the death signal would then
      // never come, so the child gives up.
      if (::getppid() != parent) ::_exit(127);
    }
    // Everything above 2 goes, except the report pipe, which exec closes itself.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != report[1]) ::close(fd);
    ::execve(argv[0], argv.data(), environ);
    const int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  int child_errno = 0;
  ssize_t n;
  // Retried on EINTR so a stray signal is not taken as success.
  do n = ::read(report[0], &child_errno, sizeof child_errno);
  while (n < 0 && errno == EINTR);
  ::close(report[0]);
  // A whole errno means exec failed: that child has already exited with 127 and is reaped here,
  // leaving no zombie; end of file means the program is running.
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    (void)orvane_core::child_reap::wait(pid);
    return std::unexpected(std::error_code(child_errno, std::generic_category()));
  }
  return static_cast<int>(pid);
}

std::expected<int, std::error_code> DesktopLauncher::wait(int pid) {
  const auto status = orvane_core::child_reap::wait(static_cast<pid_t>(pid));
  if (!status) return std::unexpected(std::error_code(status.error(), std::generic_category()));
  return *status;
}

}  // namespace orvane_macshell::linux_desktop
