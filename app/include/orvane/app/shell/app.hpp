#pragma once
// The window shell: windows by label hosting the system web view, page
// commands and events, run events, the activation policy, the menu-bar icon,
// the run loop and exit.
//
// Threads: the thread that builds the App is its main thread; every handler
// runs there. Every method may be called from any thread: off the main thread
// it is handed to the main loop and the caller waits for the result, so a
// caller must not hold up the main loop while it waits.

#include <orvane/app/config.hpp>
#include <orvane/app/shell/call.hpp>
#include <orvane/app/shell/tray.hpp>
#include <orvane/core/json.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_app_lib::shell {

// A window to make. Sizes are logical points.
struct WindowDescription {
  std::string label;
  std::string page = "index.html";  // a path of the page files, relative
  std::string title;
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;  // 0 and 0: no minimum
  bool resizable = true;
  bool centered = true;
  bool visible = true;  // shown when made
  bool focus = true;    // focused when shown
  bool file_drop = false;
  std::vector<std::string> init_scripts;  // run before the page's scripts on every load
};

// The description of a configured window.
WindowDescription from_config(const config::WindowConfig& c);

enum class ActivationPolicy { Regular, Accessory };

struct RunEvent {
  enum class Kind { CloseRequested, Destroyed, ExitRequested, Reopen };
  Kind kind = Kind::Reopen;
  std::string window;            // CloseRequested, Destroyed
  std::optional<int> exit_code;  // ExitRequested: set by exit(), empty when the last window went
  bool prevented = false;

  // Holds back a close or an exit request; ignored for other events.
  void prevent() { prevented = true; }
};

class App;
// Runs once on the main thread while the App is built; an error fails the build.
using SetupStep = std::function<std::expected<void, std::string>(App&)>;
using RunEventHandler = std::function<void(App&, RunEvent&)>;
// Returns false for a name it does not take (the shell then refuses the call
// with "Command {} not found"); when it returns true it settles the reply,
// now or later.
using CommandHandler = std::function<bool(App&, Call&)>;
// Answers a page's confirm(): true for its confirming answer. Runs on the main
// thread from the main loop while the page waits; it may run a modal dialog.
using ConfirmHandler = std::function<bool(App&, std::string_view window, std::string_view message)>;

struct Options {
  CommandHandler commands;
  SetupStep setup;
  RunEventHandler run_events;
  // Without one, every confirm() gets its cancelling answer.
  ConfirmHandler confirm;
  // Lets a WebDriver session drive the pages. Tests only; never on in a normal run.
  bool automation = false;
  // Tests only: the web side's module file, an absolute path, in place of the shell's own
  // (beside the executable, else where the build put it). Empty: the shell's own.
  std::string web_module;
};

// Opens the display for the windows once; false when there is none. GTK's own
// GL is left off: nothing here draws through it, and its check alone would load
// the GL driver (with a software one, a compiler of tens of MB) in a tray that
// never opens a window. WebKit makes its own when a window opens.
bool open_display();

class App {
 public:
  // Opens the display, makes the configured windows, then runs the setup step.
  // Fails when no display can be opened or the setup step fails. Call it on
  // the thread that is to be the main thread; one App at a time per process.
  static std::expected<std::unique_ptr<App>, std::string> build(const config::Context& context,
                                                                Options options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the main loop until an exit is let through; returns its code.
  int run();
  // Asks to end the run loop with `code`; the run-event handler may prevent it.
  void exit(int code);

  const config::Context& context() const;

  // Windows by label. Each returns an error text when the window is missing.
  bool has_window(std::string_view label);
  std::vector<std::string> window_labels();
  std::expected<void, std::string> create_window(const WindowDescription& description);
  std::expected<void, std::string> show(std::string_view label);
  std::expected<void, std::string> focus(std::string_view label);
  std::expected<void, std::string> unminimize(std::string_view label);
  // Asks the window to close, as its close button would (run event first).
  std::expected<void, std::string> close(std::string_view label);
  // Destroys the window outright: no close request.
  std::expected<void, std::string> destroy(std::string_view label);
  std::expected<void, std::string> set_title(std::string_view label, std::string_view title);
  std::expected<std::string, std::string> url(std::string_view label);
  // Loads an address; only the application's own origin is ever let through.
  std::expected<void, std::string> navigate(std::string_view label, std::string_view url);
  // Runs a script in the window's page now, without waiting for it.
  std::expected<void, std::string> eval(std::string_view label, std::string_view script);
  // Adds a script run at document start of every later load of the window.
  std::expected<void, std::string> add_init_script(std::string_view label, std::string_view script);
  // True when `path` (leading "/" optional) is one of the page files.
  bool has_page(std::string_view path) const;

  // Sends an event to every page that subscribed to it.
  void emit(std::string_view event, const orvane_core::json::Dom& payload);
  // The same, to one window only.
  std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                           const orvane_core::json::Dom& payload);

  // Kept as state; the desktop shell has no Dock to change.
  void set_activation_policy(ActivationPolicy policy);
  ActivationPolicy activation_policy();
  // Delivers the reopen run event (what a click on the Dock icon does).
  void reopen();

  // The menu-bar icon. One per identifier.
  std::expected<void, std::string> create_tray(TrayDescription description);
  bool has_tray(std::string_view id);
  std::expected<void, std::string> set_tray_menu(std::string_view id, std::vector<MenuItem> menu);
  std::expected<void, std::string> set_tray_tooltip(std::string_view id, std::string_view tooltip);
  std::optional<TrayState> tray_state(std::string_view id);
  // Chooses a menu item as a click would: a check item's mark flips, then the
  // menu handler runs. Fails for a missing, disabled or separator item.
  std::expected<void, std::string> choose_tray_item(std::string_view id, std::string_view item_id);
  // Clicks the icon as the pointer would: button down, then up.
  std::expected<void, std::string> click_tray(std::string_view id, TrayEvent::Button button);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  App();
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane_app_lib::shell
