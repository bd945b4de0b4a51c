// Page calls in through the script message handler with reply; answers out as
// values of the JavaScript context each call came from.

#include "module.hpp"

#include <memory>

namespace orvane_app_lib::shell::web {

namespace {

// One call's reply, held until the page is answered.
class Pending {
 public:
  // The reply and the JS context are both referenced, so the page can be answered after the signal
  // handler has returned.
  Pending(WebKitScriptMessageReply* reply, JSCContext* js) : reply_(reply), js_(js) {
    webkit_script_message_reply_ref(reply_);
    g_object_ref(js_);
  }
  ~Pending() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(js_);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  // Only the first answer reaches the page; later ones are ignored.
  void answer(const std::string& envelope) {
    if (answered_) return;
    answered_ = true;
    JSCValue* value = jsc_value_new_from_json(js_, envelope.c_str());
    // Envelope text that is not JSON yields null or undefined and leaves an exception pending. The
    // exception is cleared, and a fixed error object is returned. Example: "ok" becomes
    // {"error":"the command's answer is not JSON"}.
    if (!value || jsc_value_is_undefined(value)) {
      if (value) g_object_unref(value);
      jsc_context_clear_exception(js_);
      value = jsc_value_new_from_json(js_, "{\"error\":\"the command's answer is not JSON\"}");
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  bool answered_ = false;
};

// Returning TRUE tells WebKit the reply will be given, possibly after this handler returns.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* v = static_cast<WebView*>(data);
  auto pending = std::make_shared<Pending>(reply, jsc_value_get_context(message));
  Message m;
  m.page_url = v->uri();
  // A message that is not a string reaches the window with empty text.
  if (jsc_value_is_string(message)) {
    gchar* text = jsc_value_to_string(message);
    m.text = std::string(text ? text : "");
    g_free(text);
  }
  // The callback shares ownership of Pending, which keeps the reply alive until the window
  // answers.
  v->events.message(std::move(m), [pending](std::string envelope) { pending->answer(envelope); });
  return TRUE;
}

}  // namespace

void attach_messages(WebView& v) {
  const std::string& name = v.options.message_handler;
  webkit_user_content_manager_register_script_message_handler_with_reply(v.content, name.c_str(), nullptr);
  // The detailed signal name limits on_message to messages sent to this view's own handler name.
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect(v.content, signal.c_str(), G_CALLBACK(on_message), &v);
}

void detach_messages(WebView& v) {
  // Every handler connected with this view as data is disconnected before the handler name is
  // unregistered.
  g_signal_handlers_disconnect_by_data(v.content, &v);
  webkit_user_content_manager_unregister_script_message_handler(v.content, v.options.message_handler.c_str());
}

}  // namespace orvane_app_lib::shell::web
