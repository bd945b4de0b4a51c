// A WebDriver session: told the application's name and version, given the host's view.

#include "module.hpp"

namespace orvane_app_lib::shell::web {

namespace {

// Kept on the context, freed with it. The host outlives the context and so its sessions.
struct Session {
  ContextOptions options;
  Host* host = nullptr;
};

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  View* v = static_cast<Host*>(data)->automation_view();
  return v ? static_cast<WebKitWebView*>(v->native()) : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* s = static_cast<const Session*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, s->options.product_name.c_str());
  webkit_application_info_set_version(info, s->options.major, s->options.minor, s->options.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), s->host);
}

}  // namespace

void allow_automation(WebKitWebContext* web, const ContextOptions& options, Host& host) {
  auto* s = new Session{options, &host};
  g_object_set_data_full(G_OBJECT(web), "orvane-automation", s,
                         [](gpointer p) { delete static_cast<Session*>(p); });
  g_signal_connect(web, "automation-started", G_CALLBACK(on_automation_started), s);
}

}  // namespace orvane_app_lib::shell::web
