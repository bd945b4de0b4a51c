// Page calls in, replies and events out.

#include "shell/impl.hpp"

#include <orvane/app/shell/builtins.hpp>
#include <orvane/app/shell/pages.hpp>
#include <orvane/app/shell/scripts.hpp>

#include <fmt/format.h>

#include <exception>

namespace orvane_app_lib::shell {

namespace json = orvane_core::json;

namespace {

// Hands the settled answer to the page, on the main thread, as a value of the
// JavaScript context the message came from.
std::function<void(std::string)> deliver_to(WebKitScriptMessageReply* reply, JSCContext* js,
                                            std::thread::id main_thread) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(js);
  return [reply, js, main_thread](std::string envelope) {
    auto work = [reply, js, envelope = std::move(envelope)] {
      JSCValue* value = jsc_value_new_from_json(js, envelope.c_str());
      if (!value || jsc_value_is_undefined(value)) {
        if (value) g_object_unref(value);
        jsc_context_clear_exception(js);
        value = jsc_value_new_from_json(js, "{\"error\":\"the command's answer is not JSON\"}");
      }
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    if (std::this_thread::get_id() == main_thread)
      work();
    else
      App::Impl::post(std::move(work));
  };
}

std::expected<std::string, std::string> string_arg(const Call& call, std::string_view key) {
  const json::Value* v = call.args.find(key);
  if (!v) return std::unexpected(fmt::format("{} needs the argument `{}`", call.name, key));
  auto s = json::read_string(*v);
  if (!s) return std::unexpected(fmt::format("{}: `{}`: {}", call.name, key, s.error()));
  return s;
}

void run_builtin(App::Impl& m, Window& w, Call& call) {
  if (!m.context.access.allows(w.label, call.name)) {
    call.reply.reject(fmt::format("{} not allowed on window \"{}\"", call.name, w.label));
    return;
  }
  const config::Identity& id = m.context.identity;
  const std::string& name = call.name;
  if (name == "shell:app|name") {
    call.reply.resolve(std::string(id.product_name));
  } else if (name == "shell:app|version") {
    call.reply.resolve(std::string(id.version));
  } else if (name == "shell:app|identifier") {
    call.reply.resolve(std::string(id.identifier));
  } else if (name == "shell:event|listen" || name == "shell:event|unlisten") {
    auto event = string_arg(call, "event");
    if (!event) {
      call.reply.reject(event.error());
      return;
    }
    if (name == "shell:event|listen") {
      ++w.subscriptions[*event];
    } else if (auto it = w.subscriptions.find(*event); it != w.subscriptions.end()) {
      if (--it->second <= 0) w.subscriptions.erase(it);
    }
    call.reply.resolve(nullptr);
  } else if (name == "shell:event|emit") {
    auto event = string_arg(call, "event");
    if (!event) {
      call.reply.reject(event.error());
      return;
    }
    const json::Value* payload = call.args.find("payload");
    m.app->emit(*event, payload ? json::to_dom(*payload) : json::Dom(nullptr));
    call.reply.resolve(nullptr);
  } else if (name == "shell:window|label") {
    call.reply.resolve(w.label);
  } else if (name == "shell:window|title") {
    const gchar* t = gtk_window_get_title(GTK_WINDOW(w.window));
    call.reply.resolve(std::string(t ? t : ""));
  } else if (name == "shell:window|set_title") {
    auto title = string_arg(call, "title");
    if (!title) {
      call.reply.reject(title.error());
      return;
    }
    gtk_window_set_title(GTK_WINDOW(w.window), title->c_str());
    call.reply.resolve(nullptr);
  } else {
    call.reply.reject(fmt::format("Command {} not found", name));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* w = static_cast<Window*>(data);
  App::Impl& m = *w->owner;
  auto deliver = deliver_to(reply, jsc_value_get_context(message), m.main_thread);

  // Only our own pages, in our own windows, reach any command.
  const gchar* uri = webkit_web_view_get_uri(w->view);
  if (!uri || !is_own_url(uri)) {
    Reply::create("", std::move(deliver)).reject("Command refused: this page is not the application's own");
    return TRUE;
  }
  if (!jsc_value_is_string(message)) {
    Reply::create("", std::move(deliver)).reject("the shell takes a call as JSON text");
    return TRUE;
  }
  gchar* text = jsc_value_to_string(message);
  auto parsed = json::parse(text ? text : "");
  g_free(text);
  if (!parsed) {
    // Says why, e.g. a lone surrogate in a typed key: the call is refused, never rewritten.
    Reply::create("", std::move(deliver))
        .reject(fmt::format("the shell takes a call as JSON text: {}", parsed.error()));
    return TRUE;
  }
  const json::Value* cmd = parsed->find("cmd");
  const json::Value* args = parsed->find("args");
  if (parsed->type != json::Value::Type::Object || !cmd || cmd->type != json::Value::Type::String || !args ||
      args->type != json::Value::Type::Object) {
    Reply::create("", std::move(deliver))
        .reject("the shell takes a call as {\"cmd\": name, \"args\": object}");
    return TRUE;
  }

  Call call{cmd->text, *args, w->label, Reply::create(cmd->text, std::move(deliver))};
  try {
    if (call.name.starts_with(builtin_prefix)) {
      run_builtin(m, *w, call);
    } else if (!(m.options.commands && m.options.commands(*m.app, call))) {
      call.reply.reject(fmt::format("Command {} not found", call.name));
    }
  } catch (const std::exception& e) {
    call.reply.reject(fmt::format("Command {} failed: {}", call.name, e.what()));
  }
  return TRUE;
}

}  // namespace

void App::Impl::attach_bridge(Window* w) {
  const std::string name(message_handler);
  webkit_user_content_manager_register_script_message_handler_with_reply(w->content, name.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect(w->content, signal.c_str(), G_CALLBACK(on_message), w);
}

void App::Impl::emit_to_window(Window* w, std::string_view event, const std::string& payload_json) {
  const std::string script = fmt::format("window.{0}&&window.{0}.__deliver({1},{2});", global_object,
                                         json::compact(json::Dom(std::string(event))), payload_json);
  webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

}  // namespace orvane_app_lib::shell
