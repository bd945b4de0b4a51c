// The start-up sequence, the parts it wires and the application handle.

#include <orvane/app/app.hpp>
#include <orvane/app/commands.hpp>
#include <orvane/app/crashnote.hpp>
#include <orvane/app/dispatch.hpp>
#include <orvane/app/runtime.hpp>
#include <orvane/app/runtime_thread.hpp>
#include <orvane/app/startup.hpp>
#include <orvane/app/tray.hpp>
#include <orvane/app/windows.hpp>
#include <orvane/core/diag.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/desktop.hpp>
#include <orvane/macshell/job.hpp>
#include <orvane/macshell/platform/platform.hpp>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace orvane_app_lib {

namespace {

namespace platform = orvane_macshell::platform;

// Written on the main thread before any other thread exists; read-only after.
Parts& parts_slot() {
  static Parts* parts = new Parts();
  return *parts;
}

class ShellHandle final : public AppHandle {
 public:
  bool emit(std::string_view event, const orvane_core::json::Dom& payload) override {
    shell::App* app = app_.load();
    if (!app) return false;
    app->emit(event, payload);
    return true;
  }
  void refresh_tray() override {
    shell::App* app = app_.load();
    if (auto p = platform_.load(); app && p) orvane_app_lib::refresh_tray(*p, *app);
  }
  void mark_startup(std::string_view label) override {
    if (auto p = platform_.load()) orvane_app_lib::mark_startup(*p, label);
  }

  std::atomic<shell::App*> app_{nullptr};
  std::atomic<std::shared_ptr<platform::Platform>> platform_;
};

std::shared_ptr<ShellHandle>& shell_handle_ptr() {
  // Leaked: the runtime thread may use it while the process exits.
  static auto* handle = new std::shared_ptr<ShellHandle>(std::make_shared<ShellHandle>());
  return *handle;
}

ShellHandle& shell_handle() { return *shell_handle_ptr(); }

// Long enough for the loop to wake and drop the engine; a runtime thread
// busy elsewhere (a start of the local server, a recognition) is left to the
// end of the process, whose children die with it.
constexpr std::chrono::milliseconds kRuntimeStopWait{3000};

[[noreturn]] void end_process(platform::Platform& p, int code) {
  // The engine owns the local cleanup server: let the runtime thread drop it.
  (void)runtime_thread().stop(kRuntimeStopWait);
  // The clipboard may hold what the user had copied, restored by us after a dictation.
  p.pasteboard().keep_after_exit();
  std::fflush(stdout);
  std::fflush(stderr);
  // Other threads may still run: no static destructors under them.
  std::_Exit(code);
}

}  // namespace

Links command_links(std::shared_ptr<platform::Platform> platform) {
  Links l;
  l.apply_ui_language = [platform](std::string_view setting) { apply_ui_language(*platform, setting); };
  l.restart_app = [platform](Host& host) {
    if (shell::App* app = host.shell()) restart_app(*platform, *app);
  };
  l.open_manual = [platform](Host& host) -> std::expected<void, std::string> {
    shell::App* app = host.shell();
    if (!app) return std::unexpected(std::string("there is no window shell to open the manual in"));
    show_manual(*platform, *app);
    return {};
  };
  return l;
}

Parts default_parts(std::shared_ptr<platform::Platform> platform) {
  Parts parts;
  struct Lazy {
    std::once_flag once;
    shell::CommandHandler handler;
  };
  parts.commands = [platform, lazy = std::make_shared<Lazy>()](shell::App& app, shell::Call& call) {
    // Made at the first page call: its worker threads start after the crash hook.
    std::call_once(lazy->once, [&] {
      lazy->handler = dispatch::handler(
          std::make_shared<dispatch::Dispatcher>(platform, dispatch::table(), command_links(platform)));
    });
    return lazy->handler(app, call);
  };
  parts.runtime = [platform](AppHandle& app, std::stop_token stop) {
    auto deps = runtime::RuntimeDeps::defaults(platform);
    deps.loop.stop = std::move(stop);
    runtime::run(app, std::move(deps));
  };
  parts.crash_hook = crashnote::install;
  return parts;
}

void install_parts(Parts parts) { parts_slot() = std::move(parts); }

const Parts& installed_parts() { return parts_slot(); }

std::shared_ptr<AppHandle> app_handle() { return shell_handle_ptr(); }

shell::App* current_app() { return shell_handle().app_.load(); }

void attach_app(shell::App* app, std::shared_ptr<platform::Platform> platform) {
  shell_handle().platform_.store(std::move(platform));
  shell_handle().app_.store(app);
}

void fatal(const std::string& message) noexcept {
  // Thrown and caught here so the terminate handler (the crash note first)
  // sees the message as the current exception.
  try {
    throw std::runtime_error(message);
  } catch (...) {
    std::terminate();
  }
}

int run() {
  // The platform is built first, here: its main thread is the one that will run the GLib loop.
  auto platform = platform::make_machine_platform();
  return run(platform, default_parts(platform));
}

int run(std::shared_ptr<platform::Platform> platform, Parts parts) {
  install_parts(std::move(parts));
  auto& p = *platform;
  // Everything below reads or writes the data folder: without a private one there is nothing safe to run.
  if (const auto dir = orvane_macshell::appdata::prepare(p); !dir) {
    std::fprintf(stderr, "orvane_app: %s\n", dir.error().c_str());
    return kRefusedStatus;
  }
  if (const auto lines = orvane_macshell::appdata::move_earlier_folder(p); !lines.empty()) {
    const auto log = orvane_core::diag::Diag::create(orvane_macshell::appdata::data_dir(p));
    for (const auto& line : lines) log.line(line);
  }
  if (installed_parts().crash_hook) installed_parts().crash_hook(orvane_macshell::appdata::data_dir(p));

  const auto peeked = peek_settings(orvane_macshell::appdata::data_dir(p));
  apply_ui_language(p, peeked ? std::string_view(peeked->ui_language) : std::string_view());

  auto claim = claim_single_instance(p);
  if (!claim)
    return claim.error().kind == orvane_macshell::instance::ClaimError::Kind::AlreadyRunning ? 0
                                                                                             : kRefusedStatus;
  INSTANCE.set(std::move(*claim));
  // Only a Mac build can strand a child: here every child asks the kernel to end it with us.
  if (orvane_macshell::desktop::kThis == orvane_macshell::desktop::Kind::mac)
    JOB_GUARD_LINE.set(std::string(orvane_macshell::job::Guard().log_line()));
  // The speech layer here is built without GPU back ends: nothing to switch off.

  if (!shell::open_display()) {
    std::fprintf(stderr, "orvane_app: cannot open a display for the windows; nothing to show\n");
    return kRefusedStatus;
  }

  shell::Options options;
  options.commands = installed_parts().commands;
  options.setup = [platform](shell::App& app) { return setup(*platform, app); };
  options.run_events = [platform](shell::App& app, shell::RunEvent& event) {
    on_run_event(*platform, app, event);
  };
  options.confirm = [platform](shell::App&, std::string_view, std::string_view message) {
    return on_page_question(*platform, message);
  };
  const config::Context context = context_on_big_stack();
  auto app = shell::App::build(context, std::move(options));
  if (!app) fatal(fmt::format("error while building the Orvane UI: {}", app.error()));
  end_process(p, (*app)->run());
}

}  // namespace orvane_app_lib
