// Page calls in, replies and events out; what a window's view tells it.

#include "shell/impl.hpp"

#include <orvane/app/shell/builtins.hpp>
#include <orvane/app/shell/pages.hpp>
#include <orvane/app/shell/scripts.hpp>

#include <fmt/format.h>

#include <exception>

namespace orvane_app_lib::shell {

namespace json = orvane_core::json;

namespace {

// Hands the settled answer to the page on the main thread, whichever thread settles it;
// the web side's reply is called and dropped there.
std::function<void(std::string)> deliver_to(web::ReplyFunction reply, std::thread::id main_thread) {
  return [reply = std::move(reply), main_thread](std::string envelope) mutable {
    if (std::this_thread::get_id() == main_thread) {
      reply(std::move(envelope));
      reply = nullptr;
    } else {
      App::Impl::post([reply = std::move(reply), envelope = std::move(envelope)]() mutable {
        reply(std::move(envelope));
        reply = nullptr;
      });
    }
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

}  // namespace

void Window::load_committed() { subscriptions.clear(); }  // a new document listens afresh

void Window::load_finished() { ++finished_loads; }

void Window::message(web::Message message, web::ReplyFunction reply) {
  App::Impl& m = *owner;
  auto deliver = deliver_to(std::move(reply), m.main_thread);

  // Only our own pages, in our own windows, reach any command.
  if (!message.page_url || !is_own_url(*message.page_url)) {
    Reply::create("", std::move(deliver)).reject("Command refused: this page is not the application's own");
    return;
  }
  if (!message.text) {
    Reply::create("", std::move(deliver)).reject("the shell takes a call as JSON text");
    return;
  }
  auto parsed = json::parse(*message.text);
  if (!parsed) {
    // Says why, e.g. a lone surrogate in a typed key: the call is refused, never rewritten.
    Reply::create("", std::move(deliver))
        .reject(fmt::format("the shell takes a call as JSON text: {}", parsed.error()));
    return;
  }
  const json::Value* cmd = parsed->find("cmd");
  const json::Value* args = parsed->find("args");
  if (parsed->type != json::Value::Type::Object || !cmd || cmd->type != json::Value::Type::String || !args ||
      args->type != json::Value::Type::Object) {
    Reply::create("", std::move(deliver))
        .reject("the shell takes a call as {\"cmd\": name, \"args\": object}");
    return;
  }

  Call call{cmd->text, *args, label, Reply::create(cmd->text, std::move(deliver))};
  try {
    if (call.name.starts_with(builtin_prefix)) {
      run_builtin(m, *this, call);
    } else if (!(m.options.commands && m.options.commands(*m.app, call))) {
      call.reply.reject(fmt::format("Command {} not found", call.name));
    }
  } catch (const std::exception& e) {
    call.reply.reject(fmt::format("Command {} failed: {}", call.name, e.what()));
  }
}

// A page's confirm() is asked by the application's own question, whose default is the
// cancelling answer: the web view's dialog focuses OK, so Return would delete.
void Window::confirm(std::string question, web::AnswerFunction answer) {
  App::Impl* m = owner;
  if (!m->options.confirm) {
    answer(false);
    return;
  }
  // Asked from the loop, not inside the web view's signal; the page waits for the answer.
  App::Impl::post([m, l = label, question = std::move(question), answer = std::move(answer)]() mutable {
    answer(m->options.confirm(*m->app, l, question));
    answer = nullptr;
  });
}

void App::Impl::emit_to_window(Window* w, std::string_view event, const std::string& payload_json) {
  if (!w->view) return;
  const std::string script = fmt::format("window.{0}&&window.{0}.__deliver({1},{2});", global_object,
                                         json::compact(json::Dom(std::string(event))), payload_json);
  w->view->evaluate(script);
}

}  // namespace orvane_app_lib::shell
