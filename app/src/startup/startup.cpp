// Start-up steps, the setup step, the run events and the relaunch.

#include <orvane/app/app.hpp>
#include <orvane/app/crashnote.hpp>
#include <orvane/app/runtime_thread.hpp>
#include <orvane/app/startup.hpp>
#include <orvane/app/tray.hpp>
#include <orvane/app/windows.hpp>
#include <orvane/core/diag.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/macshell/appdata.hpp>
#include <orvane/macshell/autostart.hpp>
#include <orvane/macshell/desktop.hpp>
#include <orvane/macshell/dialog.hpp>
#include <orvane/macshell/job.hpp>
#include <orvane/macshell/locale.hpp>
#include <orvane/macshell/platform/platform.hpp>
#include <orvane/macshell/startup.hpp>

#include <fmt/format.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

namespace orvane_app_lib {

namespace fs = std::filesystem;
namespace autostart = orvane_macshell::autostart;
using orvane_core::settings::Settings;

// The translation key and its fallback text are each chosen by desktop::pick from a mac and a
// linux variant before tr sees them.
std::string already_running_text() {
  namespace desktop = orvane_macshell::desktop;
  return orvane_core::i18n::tr(
      desktop::pick("dialog.already_running.mac", "dialog.already_running.linux"),
      desktop::pick(
          "Orvane is already running.\n\nIts icon is in the menu bar. Click it for settings, or press "
          "your hotkey to dictate.",
          "Orvane is already running.\n\nIts icon is in the tray, the status area of your desktop's "
          "panel. Click it for settings, or press your hotkey to dictate."));
}

// Reads the settings file without creating it; a missing, unreadable or unparseable file all give
// nullopt, so callers cannot tell these cases apart.
std::optional<Settings> peek_settings(const fs::path& data_dir) {
  auto text = orvane_core::files::read_text(Settings::path(data_dir));
  if (!text) return std::nullopt;
  auto parsed = Settings::from_text(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// Both the saved setting and the system's UI language list go to set_language, which makes the
// choice; its result is discarded.
void apply_ui_language(orvane_macshell::platform::Platform& platform, std::string_view setting) {
  const std::vector<std::string> system = orvane_macshell::locale::ui_languages(platform);
  (void)orvane_core::i18n::set_language(setting, system);
}

// Returns the claim result unchanged in both cases; a failure is also reported, with a dialog when
// another instance already holds the lock and a stderr line for any other cause.
std::expected<orvane_macshell::instance::Claim, orvane_macshell::instance::ClaimError> claim_single_instance(
    orvane_macshell::platform::Platform& platform) {
  auto claim = orvane_macshell::instance::claim(platform);
  if (claim) return claim;
  if (claim.error().kind == orvane_macshell::instance::ClaimError::Kind::AlreadyRunning) {
    orvane_macshell::dialog::inform(platform, already_running_title, already_running_text());
  } else {
    std::fprintf(
        stderr,
        "orvane_app: the single-instance lock cannot be taken: %s; Orvane does not start without it\n",
        claim.error().reason.c_str());
  }
  return claim;
}

namespace {

// Carries the outcome back from the big-stack thread: context on success, failure with the
// exception text otherwise.
struct ContextJob {
  std::optional<config::Context> context;
  std::string failure;
};

// Thread entry point: every exception is caught here so none leaves the thread, and the caller
// reads job only after joining.
void* make_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = config::generate_context();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

// Builds the context on a fresh thread with an 8 MiB stack while the caller blocks in
// pthread_join; job lives in this frame and stays valid because of that join. Not getting the
// thread is fatal, and a failed generation ends the process with status 101.
config::Context context_on_big_stack() {
  constexpr std::size_t stack_bytes = 8 * 1024 * 1024;
  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  bool made = pthread_attr_init(&attr) == 0;
  // The attribute is destroyed whether or not thread creation succeeded, and only if its init
  // worked.
  if (made) {
    made = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
           pthread_create(&thread, &attr, make_context, &job) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!made) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "orvane_app: the generated context failed during creation: %s\n",
                 job.failure.c_str());
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors and flushes no streams, hence the
    // explicit fflush before it.
    std::_Exit(101);
  }
  return std::move(*job.context);
}

// Quiet only when the system started the app at sign-in and the saved settings say the first run
// is done; with no readable settings the launch is a visible one.
bool quiet_launch(orvane_macshell::platform::Platform& platform) {
  if (!autostart::launched_at_sign_in(platform)) return false;
  const auto settings = peek_settings(orvane_macshell::appdata::data_dir(platform));
  return settings && settings->first_run_done;
}

// Logs one line timed from process creation; e.g. an age of 1'234'567'890 ns is logged as 1234 ms,
// the remainder truncated.
void mark_startup(orvane_macshell::platform::Platform& platform, std::string_view label) {
  const auto log = orvane_core::diag::Diag::create(orvane_macshell::appdata::data_dir(platform));
  if (const auto age = orvane_macshell::startup::since_process_start(platform)) {
    // Whole milliseconds of a nanosecond count: no overflow for any process age.
    const auto ms = age->count() / 1'000'000;
    log.line(fmt::format("startup: {} at {} ms (from process creation)", label, ms));
  } else {
    log.line(fmt::format("startup: {}, elapsed UNREADABLE", label));
  }
}

namespace {

void seed_launch_at_login(orvane_macshell::platform::Platform& platform) {
  const fs::path dir = orvane_macshell::appdata::data_dir(platform);
  // Read before seeding so the log can show the change; when seed_once reports nothing seeded,
  // nothing is logged.
  const auto before = autostart::state(platform);
  if (!autostart::seed_once(platform, dir)) return;
  const auto after = autostart::state(platform);
  orvane_core::diag::Diag::create(dir).line(
      fmt::format("autostart: seeded, {} -> {}", autostart::word(before), autostart::word(after)));
}

// Without an installed runtime body nothing starts. The app handle is captured now, and a
// std::system_error from starting the thread is fatal.
void spawn_runtime() {
  const auto& body = installed_parts().runtime;
  if (!body) return;
  try {
    runtime_thread().start([handle = app_handle(), body](std::stop_token stop) {
      // An exception ends this thread only, with a crash note.
      try {
        body(*handle, std::move(stop));
      } catch (const std::exception& e) {
        crashnote::note(fmt::format("uncaught exception on the runtime thread: {}", e.what()));
      } catch (...) {
        crashnote::note("uncaught exception on the runtime thread");
      }
    });
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

}  // namespace

// Order matters: the app is attached before app_handle is read; the main window is shown or
// destroyed before the activation policy is chosen from it; and a tray failure returns before the
// runtime is spawned, so no runtime starts without a tray.
std::expected<void, std::string> setup(orvane_macshell::platform::Platform& platform, shell::App& app) {
  attach_app(&app, platform.shared_from_this());
  (void)APP.set(app_handle());

  // main is created hidden (see main_window), so this is where a launch that is not quiet makes it
  // visible.
  if (app.has_window("main")) {
    if (quiet_launch(platform)) {
      (void)app.destroy("main");
    } else {
      (void)app.show("main");
      (void)app.focus("main");
    }
  }
  seed_launch_at_login(platform);
  // A quiet launch's destruction is carried out after this step; the
  // destroyed-window event then takes the Dock icon away.
  app.set_activation_policy(app.has_window("main") ? shell::ActivationPolicy::Regular
                                                   : shell::ActivationPolicy::Accessory);
  if (auto tray = build_tray(platform, app); !tray) return tray;
  mark_startup(platform, "tray up");
  spawn_runtime();
  return {};
}

void on_run_event(orvane_macshell::platform::Platform& platform, shell::App& app, shell::RunEvent& event) {
  using Kind = shell::RunEvent::Kind;
  switch (event.kind) {
    case Kind::CloseRequested:
      // When ask_on_first_close returns true for main, the close is held back until the page
      // answers.
      if (event.window == "main" &&
          autostart::ask_on_first_close(platform, orvane_macshell::appdata::data_dir(platform))) {
        event.prevent();
        // The page answers with finish_autostart_ask, which completes the close.
        if (app.has_window("main")) app.emit("autostart-ask", nullptr);
      }
      break;
    case Kind::Destroyed:
      // Losing either window keeps the app Regular only while the other is still open; e.g.
      // destroying manual with main open stays Regular, with main gone it becomes Accessory.
      if (event.window == "main" || event.window == "manual") {
        const std::string_view other = event.window == "main" ? "manual" : "main";
        app.set_activation_policy(app.has_window(other) ? shell::ActivationPolicy::Regular
                                                        : shell::ActivationPolicy::Accessory);
      }
      break;
    case Kind::ExitRequested:
      // Only Quit and a relaunch carry a code; closing the last window does not.
      if (!event.exit_code) event.prevent();
      break;
    case Kind::Reopen: show_settings(app); break;
  }
}

bool on_page_question(orvane_macshell::platform::Platform& platform, std::string_view message) {
  return orvane_macshell::dialog::ask_yes_no(platform, "Orvane", message);
}

// Releases the single-instance lock before spawning so the new process can take it; if the
// executable path or the spawn fails, this process keeps running.
void restart_app(orvane_macshell::platform::Platform& platform, shell::App& app) {
  // The new process waits up to 2000 ms for this lock.
  if (auto* claim = INSTANCE.get()) claim->release();
  const auto exe = platform.system_info().executable_path();
  if (!exe) {
    std::fprintf(stderr, "[restart] cannot find my own executable, staying up: %s\n",
                 "the system did not report the path of the running program");
    return;
  }
  if (auto child = orvane_macshell::job::spawn_outside_job(platform, *exe, {}); !child) {
    std::fprintf(stderr, "[restart] breakaway relaunch failed, staying up: %s\n", child.error().c_str());
    return;
  }
  // Exit code 0 still counts as a code, so on_run_event lets this exit through.
  app.exit(0);
}

}  // namespace orvane_app_lib
