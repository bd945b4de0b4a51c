// One window's web view: its settings, the navigation guard, load events, scripts.

#include "module.hpp"

namespace orvane_app_lib::shell::web {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* v = static_cast<WebView*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A dropped file or a link elsewhere would otherwise take the window off our pages.
      if (uri && v->host.is_own_url(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
    default: return FALSE;
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* v = static_cast<WebView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) v->events.load_committed();
  if (event == WEBKIT_LOAD_FINISHED) v->events.load_finished();
}

}  // namespace

WebView::WebView(WebKitWebContext* web, bool automation, Host& h, ViewEvents& e, const ViewOptions& o)
    : host(h), events(e), options(o) {
  content = webkit_user_content_manager_new();
  // Never a related view: each window keeps its own content manager, which is
  // how a page call is known to come from this window.
  view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                                   "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_ref_sink(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Our pages are forms: drawn on the CPU they need no GL in the web process,
  // which then starts sooner and holds about 90 MB less.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (options.console) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  attach_dialogs(*this);
  attach_messages(*this);
}

WebView::~WebView() {
  g_signal_handlers_disconnect_by_data(view, this);
  detach_messages(*this);
  g_object_unref(content);
  g_object_unref(view);  // its window's hold, if it still has one, keeps it to the end
}

void WebView::load(const std::string& uri) { webkit_web_view_load_uri(view, uri.c_str()); }

void WebView::evaluate(std::string_view script) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void WebView::add_script(std::string_view source) {
  const gchar* const allowed[] = {options.own_pages.c_str(), nullptr};
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::optional<std::string> WebView::uri() {
  const gchar* u = webkit_web_view_get_uri(view);
  if (!u) return std::nullopt;
  return std::string(u);
}

}  // namespace orvane_app_lib::shell::web
