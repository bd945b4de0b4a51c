#pragma once
// The seam between the window shell and its web side, the module that holds every
// WebKit, JavaScriptCore and libsoup call (app/web/, loaded with dlopen the first
// time a window needs its page). Plain C++ and GTK: no WebKit type crosses it, and
// the module decides nothing the shell decides (which URLs are ours, what a page
// request is answered, what a page call does): it passes strings across.
//
// Main thread only, both ways. The module is built by the same build with the same
// compiler and standard library; `kAbi` changes whenever anything here does.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane_app_lib::shell::web {

inline constexpr int kAbi = 1;
// The module's one exported symbol: `extern "C" const Api* orvane_web_side()`.
inline constexpr const char* kEntryPoint = "orvane_web_side";

// The answer to one app:// request, written as it is.
struct Answer {
  int status = 404;
  std::string body;
  std::string type = "text/plain";                           // the response's content type
  std::vector<std::pair<std::string, std::string>> headers;  // replace the response's headers
};

class View;

// The shell, as the web context asks it.
class Host {
 public:
  // Whether a navigation to `url` is let through.
  virtual bool is_own_url(std::string_view url) = 0;
  // Answers an app:// request: its full URI and its path as sent (still escaped);
  // each empty when WebKit gave none.
  virtual Answer answer(std::string_view uri, std::string_view path) = 0;
  // The view a WebDriver session drives, or nullptr.
  virtual View* automation_view() = 0;

 protected:
  ~Host() = default;
};

// A page call: the address of the page that sent it, and its text (none when the
// message was not a string).
struct Message {
  std::optional<std::string> page_url;
  std::optional<std::string> text;
};
// Hands the page its answer, JSON text (anything else gives the page an error
// object). Call it at most once, on the main thread; destroy it there too.
using ReplyFunction = std::function<void(std::string envelope)>;
// Answers a confirm(): true for its confirming answer. Call it now or later, at most
// once, on the main thread; dropped uncalled, the page gets the cancelling answer.
using AnswerFunction = std::function<void(bool yes)>;

// A window, as its view tells it what happened.
class ViewEvents {
 public:
  virtual void load_committed() = 0;
  virtual void load_finished() = 0;
  virtual void message(Message message, ReplyFunction reply) = 0;
  virtual void confirm(std::string question, AnswerFunction answer) = 0;

 protected:
  ~ViewEvents() = default;
};

struct ViewOptions {
  std::string message_handler;  // the name page calls are posted to (window.webkit.messageHandlers.<name>)
  std::string own_pages;        // the only pages added scripts run in, as a URI pattern
  bool console = false;         // the page's console messages go to standard output
};

// One window's web view with its own content manager.
class View {
 public:
  // Tears the view down on the window's side: its handlers are disconnected and
  // the events are never called again. The widget goes with its window.
  virtual ~View() = default;
  virtual GtkWidget* widget() = 0;
  virtual void load(const std::string& uri) = 0;
  // Runs `script` in the page now, without waiting for it.
  virtual void evaluate(std::string_view script) = 0;
  // Adds a script run at document start of every later load of the top frame, on the
  // view's own pages only (ViewOptions::own_pages).
  virtual void add_script(std::string_view source) = 0;
  // The address of the page shown, if any.
  virtual std::optional<std::string> uri() = 0;
  virtual void* native() = 0;  // the WebKitWebView, for the test harness
};

struct ContextOptions {
  std::string scheme;  // the scheme whose requests the host answers ("app")
  // Lets a WebDriver session drive the views; it is told this name and version.
  bool automation = false;
  std::string product_name;
  unsigned major = 0, minor = 0, patch = 0;
};

// The web context, with the app:// scheme registered.
class Context {
 public:
  // Drops the context; its web processes end once no view holds it.
  virtual ~Context() = default;
  virtual std::unique_ptr<View> make_view(ViewEvents& events, const ViewOptions& options) = 0;
  virtual void* native() = 0;  // the WebKitWebContext, for the test harness
};

// What the entry point returns. `abi` comes first and never moves.
struct Api {
  int abi = kAbi;
  // `host` outlives the context.
  std::unique_ptr<Context> (*make_context)(const ContextOptions& options, Host& host) = nullptr;
};

}  // namespace orvane_app_lib::shell::web
