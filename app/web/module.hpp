#pragma once
// The web side's own declarations, shared by its files. WebKit's types stay in here.

#include "shell/web_side.hpp"

#include <webkit2/webkit2.h>

#include <string>

namespace orvane_app_lib::shell::web {

// One window's web view (view.cpp).
class WebView final : public View {
 public:
  WebView(WebKitWebContext* web, bool automation, Host& host, ViewEvents& events, const ViewOptions& options);
  ~WebView() override;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  GtkWidget* widget() override { return GTK_WIDGET(view); }
  void load(const std::string& uri) override;
  void evaluate(std::string_view script) override;
  void add_script(std::string_view source) override;
  std::optional<std::string> uri() override;
  void* native() override { return view; }

  Host& host;
  ViewEvents& events;
  const ViewOptions options;
  WebKitUserContentManager* content = nullptr;  // this view's own
  WebKitWebView* view = nullptr;                // held until the window lets it go
};

// messages.cpp: page calls in through the script message handler, answers out.
void attach_messages(WebView& v);
void detach_messages(WebView& v);

// dialogs.cpp: a page's confirm() goes to the window.
void attach_dialogs(WebView& v);

// scheme.cpp: the shell's scheme, every request answered by the host.
void register_scheme(WebKitWebContext* web, const std::string& scheme, Host& host);

// automation.cpp: what a WebDriver session is told and which view it drives.
void allow_automation(WebKitWebContext* web, const ContextOptions& options, Host& host);

// context.cpp
std::unique_ptr<Context> make_web_context(const ContextOptions& options, Host& host);

}  // namespace orvane_app_lib::shell::web
