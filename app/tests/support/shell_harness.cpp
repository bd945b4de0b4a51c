// The shell test harness.

#include "shell_harness.hpp"

#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "linux/desktop_services.hpp"

extern char** environ;

namespace orvane_app_tests {

namespace shell = orvane_app_lib::shell;

orvane_app_lib::config::Context fixture_context() {
  orvane_app_lib::config::Context c = orvane_app_lib::config::generate_context();
  c.pages = fixture_page_files();
  return c;
}

bool display_ready() {
  static const bool ready = [] {
    // Test environment only: no user namespaces for WebKit's sandbox in some CI
    // containers, and no GPU under Xvfb.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("GDK_BACKEND", "x11", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GTK_A11Y", "none", 0);
    // Without a display of the caller's, one of our own for the life of the process.
    if (const char* d = std::getenv("DISPLAY"); !d || !*d) {
      try {
        static orvane_test::Display own;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "no display for the window tests: %s\n", e.what());
        return false;
      }
    }
    // As the app opens it: without GTK's own GL, whose probe would load a GL driver here
    // that the app never loads.
    return orvane_app_lib::shell::open_display();
  }();
  return ready;
}

namespace {

gboolean wake(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // A short timer so a blocking iteration comes back to check the deadline.
  const guint timer = g_timeout_add(5, wake, nullptr);
  bool ok = done();
  while (!ok && Clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    ok = done();
  }
  g_source_remove(timer);
  return ok;
}

void pump_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {}
}

bool wait_loaded(shell::App& app, std::string_view label, int loads) {
  // A hidden window makes its view when first shown; a test that waits for the page wants it now.
  if (shell::native::window(app, label)) (void)shell::native::view(app, label);
  return pump_until([&] { return shell::native::finished_loads(app, label) >= loads; });
}

namespace {

struct JsResult {
  bool done = false;
  std::expected<nlohmann::json, std::string> value = std::unexpected(std::string("not run"));
};

void js_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<JsResult*>(data);
  GError* error = nullptr;
  JSCValue* v =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!v) {
    out->value = std::unexpected(std::string(error ? error->message : "no result"));
    if (error) g_error_free(error);
  } else {
    char* text = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
    out->value = text ? nlohmann::json::parse(text) : nlohmann::json(nullptr);
    g_free(text);
    g_object_unref(v);
  }
  out->done = true;
}

}  // namespace

std::expected<nlohmann::json, std::string> js(shell::App& app, std::string_view label, std::string_view body,
                                              std::chrono::milliseconds limit) {
  WebKitWebView* view = shell::native::view(app, label);
  if (!view) return std::unexpected(std::string("no such window"));
  auto out = std::make_shared<JsResult>();
  // The callback may come after a time-out; it then writes into the kept result.
  auto* keep = new std::shared_ptr<JsResult>(out);
  const std::string text(body);
  webkit_web_view_call_async_javascript_function(
      view, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* s, GAsyncResult* r, gpointer d) {
        auto* k = static_cast<std::shared_ptr<JsResult>*>(d);
        js_finished(s, r, k->get());
        delete k;
      },
      keep);
  if (!pump_until([&] { return out->done; }, limit))
    return std::unexpected(std::string("the page did not answer in time"));
  return out->value;
}

int run_pumping(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  bool ended = false;
  pump_until(
      [&] {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        return ended;
      },
      limit);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvane_app_tests
