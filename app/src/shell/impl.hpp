#pragma once
// Private state of the window shell, shared by its source files.

#include <orvane/app/shell/app.hpp>

#include <gtk/gtk.h>

#include "shell/web_side.hpp"

#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvane_app_lib::shell {

struct Window final : web::ViewEvents {
  App::Impl* owner = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  // Made after the window is first drawn, or when its page is first needed: a tray
  // that never opens a window loads no web side, starts no web process and
  // loads no GL driver.
  std::unique_ptr<web::View> view;
  gulong first_draw = 0;                  // shown and not drawn yet: the view is made after its first frame
  guint view_source = 0;                  // the idle that makes it then
  bool shows_failure = false;             // the view could not be made: a label says why
  std::string page;                       // loaded when the view is made
  std::vector<std::string> init_scripts;  // added to the view when it is made
  bool file_drop = false;
  int finished_loads = 0;
  std::map<std::string, int, std::less<>> subscriptions;  // event -> listen count
  // URIs of the drag now over the view; a drop sends them.
  GdkDragContext* drag = nullptr;
  std::vector<std::string> drag_paths;
  bool drop_pending = false;

  // What the view tells (bridge.cpp).
  void load_committed() override;
  void load_finished() override;
  void message(web::Message message, web::ReplyFunction reply) override;
  void confirm(std::string question, web::AnswerFunction answer) override;
};

struct Tray {
  App::Impl* owner = nullptr;
  TrayState state;
  MenuHandler on_menu;
  TrayHandler on_event;
  GtkStatusIcon* icon = nullptr;   // the fallback, without a watcher on the bus
  GObject* indicator = nullptr;    // the status notifier item, with one
  std::string indicator_dir;       // where its image file lives
  GDBusConnection* bus = nullptr;  // held while the item lives
  GtkWidget* menu = nullptr;
  std::vector<GtkWidget*> items;  // one per state.menu entry
};

struct App::Impl final : web::Host {
  App* app = nullptr;
  config::Context context;
  Options options;
  std::thread::id main_thread;
  // The web side, loaded on first need (web_load.cpp), and its context.
  const web::Api* web_api = nullptr;
  std::optional<std::string> web_error;  // why the web side cannot be had, once tried
  std::unique_ptr<web::Context> web;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  std::map<std::string, std::unique_ptr<Tray>, std::less<>> trays;
  GMainLoop* loop = nullptr;
  std::optional<int> exit_code;  // set once an exit is let through
  bool shutting_down = false;
  ActivationPolicy policy = ActivationPolicy::Regular;
  gulong drop_hook = 0;
  guint web_release = 0;  // the pending release of the web context, if any

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }

  // Runs `f` on the main thread and gives its result; inline when already there.
  template <typename F>
  auto on_main(F&& f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (on_main_thread()) return f();
    std::packaged_task<R()> task(std::forward<F>(f));
    std::future<R> result = task.get_future();
    post([&task] { task(); });
    return result.get();
  }
  // Queues `f` for the main loop; never runs it inline.
  static void post(std::function<void()> f);

  // The web context and its processes exist only while a window does: made
  // by the first window, released once the last one is gone. False when the
  // web side cannot be loaded (web_error says why).
  bool ensure_web();
  void release_web_when_idle();

  Window* find(std::string_view label);
  std::expected<Window*, std::string> require(std::string_view label);
  std::expected<void, std::string> make_window(const WindowDescription& d);
  // The window's web view with its page loading; made once, on first need.
  // nullptr when the web side cannot be loaded: the window then says why.
  web::View* view_of(Window* w);
  // The error of a call that needs the window's view when there is none.
  std::string no_view(std::string_view label) const;
  void window_destroyed(Window* w);
  // Delivers the close request; true when the handler held the window open.
  bool close_requested(Window* w);
  void request_exit(std::optional<int> code);
  void deliver_run_event(RunEvent& e);

  // web::Host
  bool is_own_url(std::string_view url) override;
  web::Answer answer(std::string_view uri, std::string_view path) override;  // scheme.cpp
  web::View* automation_view() override;

  // bridge.cpp
  void emit_to_window(Window* w, std::string_view event, const std::string& payload_json);
  // drop.cpp
  void install_drop_hook();
  void remove_drop_hook();
  void attach_drop(Window* w);
  // tray.cpp
  void destroy_trays();
};

}  // namespace orvane_app_lib::shell
