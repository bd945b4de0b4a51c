// The settings window from the tray menu's "open" to its page drawn, and the
// memory of this process and its web processes with the window open and after
// it was closed. Needs a display (run it under xvfb-run -a).
//
//   bench_settings_window [--runs 5]
//
// The menu handler is the app's own; the commands answer from a fresh data
// folder. A page counts as drawn when two animation frames have passed after
// its load finished. WebKit is not linked here, as it is not in the app: the
// shell's first open loads its web side, and that is timed with it.

#include <orvane/app/app.hpp>
#include <orvane/app/shell/app.hpp>
#include <orvane/app/shell/native.hpp>
#include <orvane/app/startup.hpp>
#include <orvane/app/tray.hpp>

#include "support.hpp"

#include <unistd.h>
#include <webkit2/webkit2.h>  // its constants only: no WebKit function is called here

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using namespace orvane_bench;
namespace app = orvane_app_lib;
namespace shell = orvane_app_lib::shell;

bool pump_until(const std::function<bool()>& done, double limit_ms) {
  const auto start = Clock::now();
  while (!done()) {
    if (ms_since(start) > limit_ms) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(200);
  }
  return true;
}

// This process and every process below it.
std::vector<int> family() {
  std::vector<int> todo{static_cast<int>(::getpid())}, out;
  while (!todo.empty()) {
    const int p = todo.back();
    todo.pop_back();
    out.push_back(p);
    std::error_code gone;  // a process may end while it is read
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(p) + "/task", gone)) {
      std::ifstream children(task.path() / "children");
      for (int c; children >> c;) todo.push_back(c);
    }
  }
  return out;
}

double rss_mb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

double family_rss(bool print) {
  double total = 0;
  for (int p : family()) {
    std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
    std::string name;
    std::getline(comm, name);
    const double mb = rss_mb(p);
    total += mb;
    if (print) std::printf("    %-8d %-24s %8.1f MB\n", p, name.c_str(), mb);
  }
  return total;
}

// What the page calls once two frames have passed.
constexpr std::string_view kDrawn = "bench:drawn";

// Where the time of one open went, each in ms from the click.
struct Split {
  double made = 0, shown = 0, viewed = 0, committed = 0, finished = 0, drawn = 0;
};

struct LoadClock {
  Clock::time_point start;
  Split* split;
};

void on_load(GObject*, WebKitLoadEvent event, gpointer data) {
  auto* c = static_cast<LoadClock*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) c->split->committed = ms_since(c->start);
  if (event == WEBKIT_LOAD_FINISHED) c->split->finished = ms_since(c->start);
}

gboolean on_window_drawn(GtkWidget*, cairo_t*, gpointer data) {
  auto* c = static_cast<LoadClock*>(data);
  if (c->split->shown == 0) c->split->shown = ms_since(c->start);
  return FALSE;
}

// Menu click to the page drawn, in ms, with its parts in `split`.
double open_settings(orvane_macshell::platform::Platform& platform, shell::App& a, Split& split,
                     bool& drawn) {
  const auto start = Clock::now();
  app::on_tray_menu(platform, a, "open");
  split.made = ms_since(start);
  LoadClock clock{start, &split};
  // The window is drawn before its view is made (from the loop's next idle turn, which the
  // view call below stands in for): the web side and the web process start after.
  GtkWindow* window = shell::native::window(a, "main");
  if (!window) fail("the menu made no settings window");
  const gulong shown = g_signal_connect_after(window, "draw", G_CALLBACK(on_window_drawn), &clock);
  if (!pump_until([&] { return split.shown > 0; }, 20000)) fail("the settings window was never drawn");
  g_signal_handler_disconnect(window, shown);
  auto* view = reinterpret_cast<GObject*>(shell::native::view(a, "main"));
  if (!view) fail("the settings window made no view");
  split.viewed = ms_since(start);
  const gulong load = g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &clock);
  if (!pump_until([&] { return shell::native::finished_loads(a, "main") > 0; }, 20000))
    fail("the settings page did not load");
  drawn = false;
  const std::string frames = "requestAnimationFrame(() => requestAnimationFrame(() => appShell.invoke('" +
                             std::string(kDrawn) + "', {})));";
  if (!a.eval("main", frames)) fail("the settings page takes no script");
  if (!pump_until([&] { return drawn; }, 20000)) fail("the settings page never drew a frame");
  g_signal_handler_disconnect(view, load);
  split.drawn = ms_since(start);
  return split.drawn;
}

void close_settings(shell::App& a) {
  if (!a.close("main")) fail("no settings window to close");
  if (!pump_until([&] { return !a.has_window("main") && !shell::native::web_context(a); }, 20000))
    fail("the window or its web context stayed");
  pump_until([] { return family().size() == 1; }, 10000);
  pump_until([] { return false; }, 1000);  // let the heap settle
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::stoi(flag(argc, argv, "runs", "5"));
  const auto home =
      std::filesystem::temp_directory_path() / ("orvane-bench-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  if (!shell::open_display()) fail("no display: run under xvfb-run -a");
  const auto platform = orvane_macshell::platform::make_machine_platform();

  bool drawn = false;
  shell::Options options;
  options.commands = [app_commands = app::default_parts(platform).commands, &drawn](shell::App& a,
                                                                                    shell::Call& call) {
    if (call.name != kDrawn) return app_commands && app_commands(a, call);
    drawn = true;
    call.reply.resolve(nullptr);
    return true;
  };
  options.run_events = [](shell::App&, shell::RunEvent& e) {
    if (e.kind == shell::RunEvent::Kind::ExitRequested && !e.exit_code) e.prevent();
  };
  auto built = shell::App::build(app::context_on_big_stack(), std::move(options));
  if (!built) fail(built.error());
  shell::App& a = **built;
  if (a.has_window("main")) close_settings(a);  // built hidden at start; the menu opens it
  const double before = family_rss(false);

  std::vector<double> opens;
  std::vector<Split> splits(runs);
  double open_rss = 0, closed_rss = 0;
  for (int i = 0; i < runs; ++i) {
    opens.push_back(open_settings(*platform, a, splits[i], drawn));
    pump_until([] { return false; }, 500);
    if (i == runs - 1) {
      std::printf("  window open:\n");
      open_rss = family_rss(true);
    }
    close_settings(a);
  }
  std::printf("  window closed:\n");
  closed_rss = family_rss(true);
  built->reset();
  std::filesystem::remove_all(home);

  std::printf("settings window: runs=%d (%s)\n", runs, load_note().c_str());
  std::vector<double> shown;
  for (const Split& sp : splits) shown.push_back(sp.shown);
  std::printf("  menu click to the window drawn: first %.1f ms, median %.1f ms (target <= 500 ms)\n",
              splits.front().shown, median(shown));
  std::printf("  menu click to page drawn: first %.1f ms, median %.1f ms\n", opens.front(), median(opens));
  auto part = [&](double Split::*to, double Split::*from) {
    std::vector<double> v;
    for (const Split& s : splits) v.push_back(s.*to - (from ? s.*from : 0.0));
    return median(v);
  };
  std::printf(
      "  its parts, medians: menu handler and window made %.1f ms; window drawn %.1f ms; view made %.1f ms; "
      "web process start and first response (load committed) %.1f ms; page load to finished %.1f ms; "
      "two frames %.1f ms\n",
      part(&Split::made, nullptr), part(&Split::shown, &Split::made), part(&Split::viewed, &Split::shown),
      part(&Split::committed, &Split::viewed), part(&Split::finished, &Split::committed),
      part(&Split::drawn, &Split::finished));
  const Split& first = splits.front();
  std::printf(
      "  the first open's parts: menu handler and window made %.1f ms; window drawn %.1f ms; view made (the "
      "shell's web side loaded with it) %.1f ms; load committed %.1f ms; finished %.1f ms; two frames %.1f ms\n",
      first.made, first.shown - first.made, first.viewed - first.shown, first.committed - first.viewed,
      first.finished - first.committed, first.drawn - first.finished);
  std::printf(
      "  RSS of this process and its children: before the first open %.1f MB, open %.1f MB, "
      "closed %.1f MB\n",
      before, open_rss, closed_rss);
  return 0;
}
