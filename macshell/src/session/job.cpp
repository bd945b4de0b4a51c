/*
 * Launches a child process on macOS and describes how a child ended. spawn_outside_job checks
 * whether the executable sits inside an app bundle. If it does, it runs /usr/bin/open -n on the
 * bundle and waits for open itself, so the returned Child holds open's pid and wait status.
 * Otherwise it spawns the executable directly and returns without waiting. exit_status_text turns
 * a raw wait status into the text used in those errors.
 */
#include "orvane/macshell/job.hpp"

#include <sys/wait.h>

#include <fmt/format.h>

#include "orvane/macshell/platform/platform.hpp"

namespace orvane_macshell::job {

std::string_view Guard::log_line() const {
  return "job: macOS has no job object, so no kill-on-close guard; a hard kill can strand llama-server";
}

// Walks up exactly three levels with case-sensitive name checks, e.g.
// "/Applications/Orvane.app/Contents/MacOS/orvane_app" gives "/Applications/Orvane.app"; any other
// layout gives nullopt.
std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& exe) {
  const auto macos = exe.parent_path();
  if (macos.filename() != "MacOS") return std::nullopt;
  const auto contents = macos.parent_path();
  if (contents.filename() != "Contents") return std::nullopt;
  auto bundle = contents.parent_path();
  if (bundle.extension() != ".app") return std::nullopt;
  return bundle;
}

std::string exit_status_text(int wait_status) {
  // A child that called exit(3) gives "exit status: 3"; a status that is neither exited nor
  // signalled is printed raw.
  if (WIFEXITED(wait_status)) return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status)) return fmt::format("signal: {}", WTERMSIG(wait_status));
  return fmt::format("unrecognised wait status: {}", wait_status);
}

std::expected<Child, std::string> spawn_outside_job(platform::Platform& platform,
                                                    const std::filesystem::path& exe,
                                                    const std::vector<std::string>& args) {
  auto& launcher = platform.process_launcher();
  if (auto bundle = app_bundle_of(exe)) {
    std::vector<std::string> argv{"-n", bundle->string()};
    // "--args" is added only when there are arguments, and everything after it goes to the
    // launched app.
    if (!args.empty()) {
      argv.push_back("--args");
      argv.insert(argv.end(), args.begin(), args.end());
    }
    auto pid = launcher.spawn("/usr/bin/open", argv);
    if (!pid) return std::unexpected(pid.error().message());
    // The wait is on open, not on the app it starts, so a nonzero open exit is the only launch
    // failure seen here.
    auto status = launcher.wait(*pid);
    if (!status) return std::unexpected(status.error().message());
    if (!(WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
      return std::unexpected(
          fmt::format("open -n {} exited {}", bundle->string(), exit_status_text(*status)));
    return Child{*pid, *status};
  }
  auto pid = launcher.spawn(exe, args);
  if (!pid) return std::unexpected(pid.error().message());
  // The direct child is not waited on, so its status stays empty.
  return Child{*pid, std::nullopt};
}

}  // namespace orvane_macshell::job
