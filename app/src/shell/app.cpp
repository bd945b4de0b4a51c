// The window shell on GTK 3: building, windows, run events. Their web views are
// the web side's (web_side.hpp), loaded when the first one is needed.

#include "shell/impl.hpp"

#include <orvane/app/shell/native.hpp>
#include <orvane/app/shell/pages.hpp>
#include <orvane/app/shell/scripts.hpp>

#include <fmt/format.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "shell/web_load.hpp"

namespace orvane_app_lib::shell {

namespace {

std::unexpected<std::string> no_window(std::string_view label) {
  return std::unexpected(fmt::format("window \"{}\" not found", label));
}

// Runs a function queued by post exactly once. Returning G_SOURCE_REMOVE makes GLib drop the
// source, which calls free_posted to delete the heap copy.
gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// In place of the page the window could not show: a plain label with the reason.
void show_failure(Window& w, const std::string& why) {
  // The flag keeps a second label from being added when view_of fails again for the same window,
  // as it does on each later url or eval call.
  if (w.shows_failure) return;
  w.shows_failure = true;
  const std::string text = fmt::format("The page of this window could not be loaded.\n\n{}", why);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_widget_set_margin_start(label, 24);
  gtk_widget_set_margin_end(label, 24);
  // The label fills the window's single child slot, which view_of left empty when it returned
  // early.
  gtk_container_add(GTK_CONTAINER(w.window), label);
  gtk_widget_show(label);
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // Returning TRUE from delete-event stops GTK from destroying the window. close_requested returns
  // true when a run-event handler prevented the close.
  return w->owner->close_requested(w) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->owner->window_destroyed(w);
}

gboolean make_view_now(gpointer data) {
  auto* w = static_cast<Window*>(data);
  // Zeroed first, so view_of and window_destroyed do not treat the finished source as still
  // pending.
  w->view_source = 0;
  w->owner->view_of(w);
  return G_SOURCE_REMOVE;
}

gboolean on_first_draw(GtkWidget* win, cairo_t*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // The handler disconnects itself, so only the first drawn frame schedules a view.
  g_signal_handler_disconnect(win, w->first_draw);
  w->first_draw = 0;
  // From the loop's idle turn, once this frame is out.
  if (!w->view && !w->view_source) w->view_source = g_idle_add(make_view_now, w);
  return FALSE;
}

// However it comes to be shown (show, present, a test's own call), the page follows. The
// window is drawn first: loading the web side and starting its process take longer than a
// click should wait to see the window.
void on_show(GtkWidget* win, gpointer data) {
  auto* w = static_cast<Window*>(data);
  // A repeated show does nothing once a view exists, a draw handler is waiting, or an idle source
  // is queued.
  if (w->view || w->first_draw || w->view_source) return;
  // Connected after the default handler, so it runs once the window's own frame has been painted.
  w->first_draw = g_signal_connect_after(win, "draw", G_CALLBACK(on_first_draw), w);
}

}  // namespace

// Copies the config fields one by one; init_scripts is not part of the config and stays empty.
WindowDescription from_config(const config::WindowConfig& c) {
  WindowDescription d;
  d.label = c.label;
  d.page = c.page;
  d.title = c.title;
  d.width = c.width;
  d.height = c.height;
  d.min_width = c.min_width;
  d.min_height = c.min_height;
  d.resizable = c.resizable;
  d.centered = c.centered;
  d.visible = c.visible;
  d.focus = c.focus;
  d.file_drop = c.file_drop;
  return d;
}

void App::Impl::post(std::function<void()> f) {
  // The function is moved to the heap. free_posted is the destroy notifier, so the copy is freed
  // once the source is removed after running.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(f)), free_posted);
}

Window* App::Impl::find(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

std::expected<Window*, std::string> App::Impl::require(std::string_view label) {
  if (Window* w = find(label)) return w;
  return no_window(label);
}

std::expected<void, std::string> App::Impl::make_window(const WindowDescription& d) {
  // The checks run in order: an empty label, a duplicate label, then a size that is not positive.
  if (d.label.empty()) return std::unexpected(std::string("a window needs a label"));
  if (find(d.label)) return std::unexpected(fmt::format("window \"{}\" already exists", d.label));
  if (d.width <= 0 || d.height <= 0)
    return std::unexpected(fmt::format("window \"{}\" needs a positive size", d.label));

  auto w = std::make_unique<Window>();
  w->owner = this;
  w->label = d.label;
  w->file_drop = d.file_drop;
  w->page = d.page;
  w->init_scripts = d.init_scripts;

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = win;
  gtk_window_set_title(GTK_WINDOW(win), d.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(win), d.width, d.height);
  gtk_window_set_resizable(GTK_WINDOW(win), d.resizable ? TRUE : FALSE);
  // The hint is set when either minimum is positive. For example, 300×0 sets a minimum width of
  // 300 and a minimum height of 0.
  if (d.min_width > 0 || d.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = d.min_width;
    geometry.min_height = d.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (d.centered) gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
  // w.get() is the handlers' user data. It stays valid after the unique_ptr moves into windows,
  // until window_destroyed removes the entry.
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), w.get());
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), w.get());
  g_signal_connect(win, "show", G_CALLBACK(on_show), w.get());

  // The entry is inserted before the window is shown, because the show handler and later callbacks
  // look the window up through it.
  windows.emplace(d.label, std::move(w));
  if (d.visible) {
    // Showing fires on_show, which creates the view after the first drawn frame, not here.
    gtk_widget_show(win);
    if (d.focus) gtk_window_present(GTK_WINDOW(win));
  }
  return {};
}

web::View* App::Impl::view_of(Window* w) {
  // The view is created on first use and returned on later calls. While the web side cannot be
  // loaded, every call shows the failure label and returns null.
  if (w->view) return w->view.get();
  if (!ensure_web()) {
    show_failure(*w, *web_error);
    return nullptr;
  }
  web::ViewOptions o;
  o.message_handler = message_handler;
  o.own_pages = std::string(own_origin) + "/*";
  if (const char* c = std::getenv("ORVANE_SHELL_CONSOLE"); c && *c) o.console = true;
  w->view = web->make_view(*w, o);
  // Only pages of our own origin get the interface or the application's scripts.
  for (std::string_view s : injected_scripts()) w->view->add_script(s);
  // Scripts queued by add_init_script before the view existed follow the shared injected ones. The
  // queue is then cleared, since the view now holds them.
  for (const std::string& s : w->init_scripts) w->view->add_script(s);
  w->init_scripts.clear();
  attach_drop(w);
  GtkWidget* widget = w->view->widget();
  gtk_container_add(GTK_CONTAINER(w->window), widget);
  gtk_widget_show(widget);
  // The page loads last, after the scripts and the widget are in place.
  w->view->load(page_url(w->page));
  return w->view.get();
}

std::string App::Impl::no_view(std::string_view label) const {
  return fmt::format("window \"{}\" has no web view: {}", label, web_error.value_or("not made"));
}

void App::Impl::window_destroyed(Window* w) {
  auto it = windows.find(w->label);
  // Nothing happens when the label is gone or now maps to another Window, such as an entry that
  // ~App has already erased.
  if (it == windows.end() || it->second.get() != w) return;
  // The entry is moved out before it is erased, so the Window, and its label for the Destroyed
  // event, stay alive until the function returns.
  std::unique_ptr<Window> gone = std::move(it->second);
  windows.erase(it);
  // A queued make_view_now would otherwise run with a pointer to a freed Window.
  if (w->view_source) g_source_remove(w->view_source);
  if (w->view) {
    // Handlers on the view's widget that carry this Window as their data are disconnected before
    // the view goes.
    g_signal_handlers_disconnect_by_data(w->view->widget(), w);
    w->view.reset();  // the view calls the window no more
  }
  // During ~App no run events are sent and no exit is requested.
  if (shutting_down) return;
  RunEvent e;
  e.kind = RunEvent::Kind::Destroyed;
  e.window = gone->label;
  deliver_run_event(e);
  // The last window is gone: the web context is released later, from an idle turn, and an exit
  // with no code is requested, which a handler may still prevent.
  if (windows.empty()) {
    release_web_when_idle();
    request_exit(std::nullopt);
  }
}

bool App::Impl::ensure_web() {
  if (web) return true;
  if (!web_api) {
    // A load failure is remembered: later calls return false without retrying, and web_error keeps
    // the first message.
    if (web_error) return false;  // tried once; the answer stays
    auto loaded = options.web_module.empty() ? web::load_own() : web::load(options.web_module);
    if (!loaded) {
      web_error = loaded.error();
      std::fprintf(stderr, "orvane_app: %s\n", web_error->c_str());
      return false;
    }
    web_api = *loaded;
  }
  web::ContextOptions o;
  // The scheme is the origin text before the first ':'. Without any ':', find returns npos and the
  // whole origin is used.
  o.scheme = std::string(own_origin.substr(0, own_origin.find(':')));
  o.automation = options.automation;
  o.product_name = std::string(context.identity.product_name);
  o.major = context.identity.semver.major;
  o.minor = context.identity.semver.minor;
  o.patch = context.identity.semver.patch;
  // web_api outlives web, so a window made after the context was released rebuilds only the
  // context and does not load the module again.
  web = web_api->make_context(o, *this);
  return true;
}

bool App::Impl::is_own_url(std::string_view url) { return shell::is_own_url(url); }

web::View* App::Impl::automation_view() {
  if (Window* w = find("main")) return w->view.get();
  return windows.empty() ? nullptr : windows.begin()->second->view.get();
}

void App::Impl::release_web_when_idle() {
  // A WebDriver session belongs to the context, so it stays while one may run.
  if (options.automation) return;
  // A release already queued is not queued twice.
  if (web_release) return;
  // From the loop: the view being destroyed still holds the context now.
  web_release = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* m = static_cast<App::Impl*>(data);
        m->web_release = 0;
        // Checked again from the idle turn: a window created in between keeps the context alive.
        if (m->windows.empty() && m->web) {
          m->web.reset();  // the web side stays loaded for the next window
          malloc_trim(0);  // the pages' heap goes back to the system, not to a free list
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

bool App::Impl::close_requested(Window* w) {
  // During shutdown, returning false lets GTK go on destroying the window.
  if (shutting_down) return false;
  RunEvent e;
  e.kind = RunEvent::Kind::CloseRequested;
  e.window = w->label;
  deliver_run_event(e);
  // A handler prevents the close by setting prevented on the event it gets by reference.
  return e.prevented;
}

void App::Impl::deliver_run_event(RunEvent& e) {
  if (options.run_events) options.run_events(*app, e);
}

void App::Impl::request_exit(std::optional<int> code) {
  RunEvent e;
  e.kind = RunEvent::Kind::ExitRequested;
  e.exit_code = code;
  deliver_run_event(e);
  if (e.prevented) return;
  // The code is stored even when the loop is not running, so a later run returns it at once.
  exit_code = code.value_or(0);
  if (loop && g_main_loop_is_running(loop)) g_main_loop_quit(loop);
}

bool open_display() {
  // A display that is already open is reused as it is.
  if (gdk_display_get_default()) return true;
  // Read by GTK as it opens the display; set for that moment only, so that no child inherits it.
  const bool chosen = std::getenv("GDK_GL") != nullptr;
  // Only set when the variable was unset, so a value the user chose is left alone.
  if (!chosen) ::setenv("GDK_GL", "disable", 0);
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (!chosen) ::unsetenv("GDK_GL");
  return opened;
}

App::App() : impl_(std::make_unique<Impl>()) {}

std::expected<std::unique_ptr<App>, std::string> App::build(const config::Context& context, Options options) {
  if (!open_display()) return std::unexpected(std::string("cannot open a display for the windows"));
  std::unique_ptr<App> app(new App());
  Impl& m = *app->impl_;
  m.app = app.get();
  m.context = context;
  m.options = std::move(options);
  m.main_thread = std::this_thread::get_id();

  // With automation on, the web side is made before any window exists; a failure here is left for
  // view_of to report.
  if (m.options.automation) m.ensure_web();
  m.install_drop_hook();

  for (const config::WindowConfig& c : m.context.windows)
    if (auto made = m.make_window(from_config(c)); !made) return std::unexpected(made.error());
  // setup runs only after every configured window exists.
  if (m.options.setup)
    if (auto done = m.options.setup(*app); !done) return std::unexpected(done.error());
  return app;
}

App::~App() {
  Impl& m = *impl_;
  // Set first, so destroy handlers send no run events and close_requested does not hold windows
  // back.
  m.shutting_down = true;
  // A queued release holds this object as its data, so it is removed before teardown.
  if (m.web_release) g_source_remove(m.web_release);
  m.destroy_trays();
  while (!m.windows.empty()) {
    Window* w = m.windows.begin()->second.get();
    GtkWidget* win = w->window;
    gtk_widget_destroy(win);  // its destroy handler drops the entry
    // If the destroy handler left the entry in place, it is erased here so the loop still ends.
    if (!m.windows.empty() && m.windows.begin()->second.get() == w) m.windows.erase(m.windows.begin());
  }
  m.remove_drop_hook();
  if (m.loop) g_main_loop_unref(m.loop);
  // The context is reset last, after the windows and their views are gone.
  m.web.reset();
}

int App::run() {
  Impl& m = *impl_;
  // When an exit was requested before run, for example from setup or by closing the last window,
  // run returns at once without entering the loop.
  if (!m.exit_code) {
    if (!m.loop) m.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(m.loop);
  }
  const int code = m.exit_code.value_or(0);
  // Cleared so that a later run waits again.
  m.exit_code.reset();
  return code;
}

void App::exit(int code) {
  impl_->on_main([&] { impl_->request_exit(code); });
}

const config::Context& App::context() const { return impl_->context; }

bool App::has_window(std::string_view label) {
  return impl_->on_main([&] { return impl_->find(label) != nullptr; });
}

std::vector<std::string> App::window_labels() {
  return impl_->on_main([&] {
    std::vector<std::string> labels;
    // Labels come out in the map's key order.
    for (const auto& [label, w] : impl_->windows) labels.push_back(label);
    return labels;
  });
}

std::expected<void, std::string> App::create_window(const WindowDescription& description) {
  return impl_->on_main([&] { return impl_->make_window(description); });
}

std::expected<void, std::string> App::show(std::string_view label) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    gtk_widget_show((*w)->window);
    return {};
  });
}

std::expected<void, std::string> App::focus(std::string_view label) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    gtk_window_present(GTK_WINDOW((*w)->window));
    return {};
  });
}

std::expected<void, std::string> App::unminimize(std::string_view label) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    gtk_window_deiconify(GTK_WINDOW((*w)->window));
    return {};
  });
}

std::expected<void, std::string> App::close(std::string_view label) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    // Existence is checked now, but the close happens later, so the posted step looks the window
    // up again by label.
    if (!impl_->find(label)) return no_window(label);
    // As a click on the close button: from the main loop, after the caller.
    Impl* m = impl_.get();
    Impl::post([m, l = std::string(label)] {
      Window* w = m->find(l);
      // The window is destroyed only when no handler prevented the close.
      if (w && !m->close_requested(w)) gtk_widget_destroy(w->window);
    });
    return {};
  });
}

std::expected<void, std::string> App::destroy(std::string_view label) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    if (!impl_->find(label)) return no_window(label);
    // Carried out from the main loop, so a caller (the setup step) still sees
    // the window until it returns.
    Impl* m = impl_.get();
    Impl::post([m, l = std::string(label)] {
      // Unlike close, no CloseRequested event is sent, so nothing can hold the window back.
      if (Window* w = m->find(l)) gtk_widget_destroy(w->window);
    });
    return {};
  });
}

std::expected<void, std::string> App::set_title(std::string_view label, std::string_view title) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    gtk_window_set_title(GTK_WINDOW((*w)->window), std::string(title).c_str());
    return {};
  });
}

std::expected<std::string, std::string> App::url(std::string_view label) {
  return impl_->on_main([&]() -> std::expected<std::string, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    // Creates the view when the window has none yet, which also starts loading its page.
    web::View* view = impl_->view_of(*w);
    if (!view) return std::unexpected(impl_->no_view(label));
    std::optional<std::string> uri = view->uri();
    if (!uri) return std::unexpected(fmt::format("window \"{}\" shows no page", label));
    return std::move(*uri);
  });
}

std::expected<void, std::string> App::navigate(std::string_view label, std::string_view url) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    // URLs outside the application's origin are refused before any view is made.
    if (!is_own_url(url))
      return std::unexpected(fmt::format("{} is not one of the application's pages", url));
    web::View* view = impl_->view_of(*w);
    if (!view) return std::unexpected(impl_->no_view(label));
    view->load(std::string(url));
    return {};
  });
}

std::expected<void, std::string> App::eval(std::string_view label, std::string_view script) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    // As with url, a window not yet drawn gets its view made, and its page loaded, before the
    // script runs.
    web::View* view = impl_->view_of(*w);
    if (!view) return std::unexpected(impl_->no_view(label));
    view->evaluate(script);
    return {};
  });
}

std::expected<void, std::string> App::add_init_script(std::string_view label, std::string_view script) {
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    // Without a view, the script waits in init_scripts until view_of adds it.
    if ((*w)->view) {
      (*w)->view->add_script(script);
    } else {
      (*w)->init_scripts.emplace_back(script);
    }
    return {};
  });
}

bool App::has_page(std::string_view path) const {
  // A path without a leading slash gets one: "index.html" is looked up as "/index.html".
  const std::string key = path.starts_with('/') ? std::string(path) : "/" + std::string(path);
  return config::find_page(impl_->context.pages, key) != nullptr;
}

void App::emit(std::string_view event, const orvane_core::json::Dom& payload) {
  // Serialised once, outside on_main, and shared by every subscribed window.
  const std::string json = orvane_core::json::compact(payload);
  impl_->on_main([&] {
    for (auto& [label, w] : impl_->windows) {
      auto it = w->subscriptions.find(event);
      // Only windows whose count for this event is above zero receive it; the rest are skipped
      // without error.
      if (it != w->subscriptions.end() && it->second > 0) impl_->emit_to_window(w.get(), event, json);
    }
  });
}

std::expected<void, std::string> App::emit_to(std::string_view label, std::string_view event,
                                              const orvane_core::json::Dom& payload) {
  const std::string json = orvane_core::json::compact(payload);
  return impl_->on_main([&]() -> std::expected<void, std::string> {
    auto w = impl_->require(label);
    if (!w) return std::unexpected(w.error());
    auto it = (*w)->subscriptions.find(event);
    // A window that is not subscribed still gives success, and no event is sent.
    if (it != (*w)->subscriptions.end() && it->second > 0) impl_->emit_to_window(*w, event, json);
    return {};
  });
}

void App::set_activation_policy(ActivationPolicy policy) {
  impl_->on_main([&] { impl_->policy = policy; });
}

ActivationPolicy App::activation_policy() {
  return impl_->on_main([&] { return impl_->policy; });
}

void App::reopen() {
  impl_->on_main([&] {
    RunEvent e;
    e.kind = RunEvent::Kind::Reopen;
    impl_->deliver_run_event(e);
  });
}

namespace native {

GtkWindow* window(App& app, std::string_view label) {
  // Unlike the App methods, the native helpers read the implementation directly, without on_main.
  Window* w = app.impl().find(label);
  return w ? GTK_WINDOW(w->window) : nullptr;
}

WebKitWebView* view(App& app, std::string_view label) {
  Window* w = app.impl().find(label);
  // As with App::url, asking for the view creates it when the window has none.
  web::View* v = w ? app.impl().view_of(w) : nullptr;
  return v ? static_cast<WebKitWebView*>(v->native()) : nullptr;
}

WebKitWebContext* web_context(App& app) {
  const auto& web = app.impl().web;
  return web ? static_cast<WebKitWebContext*>(web->native()) : nullptr;
}

int finished_loads(App& app, std::string_view label) {
  Window* w = app.impl().find(label);
  // An unknown label gives 0, the same as a window that has finished no loads.
  return w ? w->finished_loads : 0;
}

}  // namespace native

}  // namespace orvane_app_lib::shell
