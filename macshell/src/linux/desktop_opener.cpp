/*
 * Opens URLs, folders and settings panes by spawning desktop tools found under bin_, and turns the
 * way each child ends into an OpenAnswer. open_url and open_folder go through open_target, which
 * picks xdg-open and falls back to gio. open_settings runs the first executable tool listed for
 * the pane. run spawns through the launcher and polls with wait_within up to a bound. A child
 * still running after that is handed to a detached thread that waits on it.
 */
#include "linux/desktop_opener.hpp"

#include <orvane/core/child_reap.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

namespace orvane_macshell::linux_desktop {

namespace {

namespace fs = std::filesystem;
using platform::OpenAnswer;
using platform::OpenFailure;
using Kind = OpenFailure::Kind;
using Clock = std::chrono::steady_clock;

// With a 5000 ms bound, the child is checked about 250 times at most.
constexpr auto kPoll = std::chrono::milliseconds(20);

// A missing file fails this check the same way as a file without the execute bit.
bool executable(const fs::path& p) { return ::access(p.c_str(), X_OK) == 0; }

std::unexpected<OpenFailure> failure(Kind kind, std::string program = {}, std::string detail = {}) {
  return std::unexpected(OpenFailure{kind, std::move(program), std::move(detail)});
}

struct Tool {
  const char* name;
  std::vector<std::string> args;
};

// The child's wait status once it ends within `bound`; none while it still runs.
std::optional<int> wait_within(pid_t pid, std::chrono::milliseconds bound) {
  // The ended check comes before the deadline test, so even a zero bound looks once for an ended
  // child.
  const auto deadline = Clock::now() + bound;
  for (;;) {
    if (auto status = orvane_core::child_reap::if_ended(pid)) return status;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

DesktopOpener::DesktopOpener(std::shared_ptr<platform::ProcessLauncher> launcher, fs::path bin, Bounds bounds)
    : launcher_(std::move(launcher)), bin_(std::move(bin)), bounds_(bounds) {}

OpenAnswer DesktopOpener::open_url(std::string_view url) { return open_target(std::string(url)); }

OpenAnswer DesktopOpener::open_folder(const fs::path& folder) { return open_target(folder.string()); }

OpenAnswer DesktopOpener::open_target(const std::string& target) {
  // xdg-open takes the target alone, while gio needs the "open" subcommand. Both run as openers,
  // so a child still running past the bound counts as no answer.
  if (executable(bin_ / "xdg-open")) return run(bin_ / "xdg-open", {target}, bounds_.opener, false);
  if (executable(bin_ / "gio")) return run(bin_ / "gio", {"open", target}, bounds_.opener, false);
  return failure(Kind::NoOpener, "xdg-open");
}

OpenAnswer DesktopOpener::open_settings(platform::SettingsPane pane) {
  using platform::SettingsPane;
  static const std::array<Tool, 4> kSound{{{"gnome-control-center", {"sound"}},
                                           {"pavucontrol", {}},
                                           {"mate-volume-control", {}},
                                           {"pavucontrol-qt", {}}}};
  static const std::array<Tool, 2> kStartup{
      {{"gnome-session-properties", {}}, {"xfce4-session-settings", {}}}};
  std::span<const Tool> tools;
  if (pane == SettingsPane::Microphone)
    tools = kSound;
  else if (pane == SettingsPane::LoginItems)
    tools = kStartup;
  else
    return failure(Kind::NoSuchPane);  // no grant of this kind exists on an X11 desktop
  // Tools are tried in array order, and only the first executable one is run, under the short tool
  // bound.
  for (const Tool& t : tools)
    if (executable(bin_ / t.name)) return run(bin_ / t.name, t.args, bounds_.tool, true);
  // When no tool is found, the first tool's name is reported, for example "gnome-control-center"
  // for the microphone pane.
  return failure(Kind::NoTool, tools.front().name);
}

OpenAnswer DesktopOpener::run(const fs::path& program, const std::vector<std::string>& args,
                              std::chrono::milliseconds bound, bool running_is_success) {
  const std::string name = program.filename().string();
  const auto pid = launcher_->spawn(program, args);
  // The spawn error's message becomes the detail; no child exists, so nothing is waited on.
  if (!pid) return failure(Kind::CannotStart, name, pid.error().message());
  if (const auto status = wait_within(static_cast<pid_t>(*pid), bound)) {
    // Only a normal exit with status 0 succeeds. A signal or a nonzero exit is described from the
    // raw wait status.
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
    return failure(Kind::Failed, name, orvane_core::child_reap::describe(*status));
  }
  // Still running: whoever ends it, it is reaped, and it dies with us.
  try {
    // The thread holds its own shared_ptr to the launcher, so the launcher stays alive while the
    // thread waits, even after this opener is gone.
    std::thread([launcher = launcher_, child = *pid] { (void)launcher->wait(child); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until this process ends.
  }
  if (running_is_success) return {};
  // The bound is given in seconds: 5000 ms formats as "5 s" and 500 ms as "0.5 s".
  return failure(Kind::NoAnswer, name, fmt::format("{:g} s", std::chrono::duration<double>(bound).count()));
}

}  // namespace orvane_macshell::linux_desktop
