// The page-command dispatcher: argument reading, modes, pools.

#include <orvane/app/dispatch.hpp>
#include <orvane/core/json.hpp>
#include <orvane/macshell/thread_name.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <future>
#include <utility>

namespace orvane_app_lib::dispatch {

namespace json = orvane_core::json;

namespace {

// Turns one JSON value into the ArgValue alternative for `type`; a reader's error text passes up
// unchanged for read_args to wrap.
std::expected<ArgValue, std::string> read_value(Arg type, const json::Value& v) {
  auto wrap = [](auto r) -> std::expected<ArgValue, std::string> {
    if (!r) return std::unexpected(r.error());
    return ArgValue(std::move(*r));
  };
  switch (type) {
    case Arg::Text: return wrap(json::read_string(v));
    case Arg::Flag: return wrap(json::read_bool(v));
    case Arg::U8: return wrap(json::read_integer<std::uint8_t>(v));
    case Arg::U32: return wrap(json::read_integer<std::uint32_t>(v));
    case Arg::OptText: {
      // For the optional kinds JSON null means absent, the same as a missing key; any other value
      // must read as the inner type.
      if (v.is_null()) return ArgValue(std::optional<std::string>{});
      auto r = json::read_string(v);
      if (!r) return std::unexpected(r.error());
      return ArgValue(std::optional<std::string>(std::move(*r)));
    }
    case Arg::OptFlag: {
      if (v.is_null()) return ArgValue(std::optional<bool>{});
      auto r = json::read_bool(v);
      if (!r) return std::unexpected(r.error());
      return ArgValue(std::optional<bool>(*r));
    }
    case Arg::Settings: return wrap(orvane_core::settings::Settings::from_command(v));
    case Arg::Dictionary: return wrap(orvane_core::dictionary::Dictionary::from_json(v));
  }
  return std::unexpected("unknown argument type");
}

bool optional_type(Arg type) { return type == Arg::OptText || type == Arg::OptFlag; }

// Reached only for the optional kinds, since read_args checks optional_type first; anything other
// than OptText gets an empty optional bool.
ArgValue absent(Arg type) {
  if (type == Arg::OptText) return std::optional<std::string>{};
  return std::optional<bool>{};
}

// A value resolves the page's call with the JSON answer; an error rejects it with the text.
void settle(const shell::Reply& reply, const Answer& answer) {
  if (answer) {
    reply.resolve(*answer);
  } else {
    reply.reject(answer.error());
  }
}

// The body's answer; an exception it throws becomes an error text.
Answer guarded(const Command& command, const Input& input) {
  try {
    return command.body(input);
  } catch (const std::exception& e) {
    // Example: a `sample_decode` body that throws with what() "bad file" answers "the work of
    // `sample_decode` failed: bad file"; a throw not derived from std::exception loses its
    // message.
    return std::unexpected(fmt::format("the work of `{}` failed: {}", command.name, e.what()));
  } catch (...) {
    return std::unexpected(fmt::format("the work of `{}` failed", command.name));
  }
}

// Runs the body on the blocking pool and waits for its answer.
Answer on_blocking_pool(WorkerPool& pool, const Command& command, const Input& input) {
  // std::function needs a copyable callable and a std::promise cannot be copied, so the promise is
  // shared. command and input are captured by reference, which holds because answer.get() blocks
  // this frame until the job has set the value.
  auto done = std::make_shared<std::promise<Answer>>();
  auto answer = done->get_future();
  pool.post([done, &command, &input] { done->set_value(guarded(command, input)); });
  // Blocks the calling thread; dispatch reaches here only from a tasks-pool thread, so the wait
  // never happens on the thread that delivered the call.
  return answer.get();
}

}  // namespace

// A command answers a window only when that label is in its list; an empty list answers none.
bool answers(const Command& command, std::string_view window) {
  return std::find(command.windows.begin(), command.windows.end(), window) != command.windows.end();
}

std::vector<std::string_view> commands_for(std::span<const Command> commands, std::string_view window) {
  std::vector<std::string_view> out;
  for (const Command& c : commands)
    if (answers(c, window)) out.push_back(c.name);
  return out;
}

const Command* find(std::string_view name) {
  for (const Command& c : table())
    if (c.name == name) return &c;
  return nullptr;
}

// Values come out in the order of command.args, which the positional readers such as in.text(0)
// rely on. A non-object args counts as every key missing: optional kinds become absent, and the
// first required key fails, e.g. "invalid args `id` for command `select_model`: command
// select_model missing required key id".
std::expected<std::vector<ArgValue>, std::string> read_args(const Command& command, const json::Value& args) {
  std::vector<ArgValue> out;
  out.reserve(command.args.size());
  for (const ArgSpec& spec : command.args) {
    const json::Value* v = args.type == json::Value::Type::Object ? args.find(spec.key) : nullptr;
    if (!v && optional_type(spec.type)) {
      out.push_back(absent(spec.type));
      continue;
    }
    std::expected<ArgValue, std::string> got =
        v ? read_value(spec.type, *v)
          : std::unexpected(fmt::format("command {} missing required key {}", command.name, spec.key));
    if (!got)
      return std::unexpected(
          fmt::format("invalid args `{}` for command `{}`: {}", spec.key, command.name, got.error()));
    out.push_back(std::move(*got));
  }
  return out;
}

WorkerPool::WorkerPool(std::string name, std::size_t threads) : name_(std::move(name)) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

// stopping_ is set under the lock so no worker misses it between its check and its wait; the joins
// then wait for every queued job, because a worker exits only once the queue is empty.
WorkerPool::~WorkerPool() {
  {
    std::lock_guard g(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> job) {
  {
    std::lock_guard g(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  orvane_macshell::threads::set_current_name(name_);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // Wakes on stop or on work; while jobs remain, a stopping pool keeps running them.
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job settles its own call; whatever escapes it ends only that job.
    }
  }
}

// commands_ is only a span, so the table it views must outlive the dispatcher. The pools have 2
// blocking, 4 network and 4 task threads.
Dispatcher::Dispatcher(std::shared_ptr<orvane_macshell::platform::Platform> platform,
                       std::span<const Command> commands, Links links)
    : commands_(commands),
      links_(std::make_shared<const Links>(std::move(links))),
      platform_(std::move(platform)),
      blocking_(std::make_unique<WorkerPool>("orvane-blocking", 2)),
      network_(std::make_unique<WorkerPool>("orvane-network", 4)),
      tasks_(std::make_unique<WorkerPool>("orvane-tasks", 4)) {}

Dispatcher::~Dispatcher() = default;

// Takes everything by argument and never uses this, so a queued job can call it after dispatch has
// returned. Bad arguments reject the call before the body runs; a non-null `blocking` makes this
// thread wait on that pool instead of running the body itself.
void Dispatcher::run(const Command& command, std::shared_ptr<Host> host, std::shared_ptr<const Links> links,
                     std::shared_ptr<orvane_macshell::platform::Platform> platform, const shell::Call& call,
                     WorkerPool* blocking) {
  auto args = read_args(command, call.args);
  if (!args) {
    call.reply.reject(args.error());
    return;
  }
  const Input input{std::move(*args), std::move(host), call.window, std::move(links), std::move(platform)};
  settle(call.reply, blocking ? on_blocking_pool(*blocking, command, input) : guarded(command, input));
}

bool Dispatcher::dispatch(std::shared_ptr<Host> host, shell::Call& call) {
  const Command* command = nullptr;
  for (const Command& c : commands_)
    if (c.name == call.name) {
      command = &c;
      break;
    }
  // false: the name is not in this dispatcher's table and nothing has answered the call.
  if (!command) return false;
  // A known command called from a window it does not answer is rejected here, and true reports
  // that the call has been answered.
  if (!answers(*command, call.window)) {
    // The same refusal the shell gives for its own commands.
    call.reply.reject(fmt::format("{} not allowed on window \"{}\"", call.name, call.window));
    return true;
  }
  // Main and MainMayAsk run on the calling thread before dispatch returns; Task runs on the tasks
  // pool; Blocking starts on the tasks pool, which then waits on the blocking pool; Network runs
  // on the network pool. Each job holds its own copies of the host, links and platform pointers
  // and of call, so they outlive this frame.
  switch (command->mode) {
    case Mode::Main:
    case Mode::MainMayAsk: run(*command, std::move(host), links_, platform_, call, nullptr); break;
    case Mode::Task:
    case Mode::Blocking: {
      WorkerPool* blocking = command->mode == Mode::Blocking ? blocking_.get() : nullptr;
      tasks_->post(
          [command, host = std::move(host), links = links_, platform = platform_, call, blocking]() mutable {
            run(*command, std::move(host), std::move(links), std::move(platform), call, blocking);
          });
      break;
    }
    case Mode::Network:
      network_->post([command, host = std::move(host), links = links_, platform = platform_, call]() mutable {
        run(*command, std::move(host), std::move(links), std::move(platform), call, nullptr);
      });
      break;
  }
  return true;
}

// The handler shares one dispatcher across all calls and wraps the app in a new host for each.
shell::CommandHandler handler(std::shared_ptr<Dispatcher> dispatcher) {
  return [dispatcher](shell::App& app, shell::Call& call) {
    return dispatcher->dispatch(shell_host(app), call);
  };
}

}  // namespace orvane_app_lib::dispatch
