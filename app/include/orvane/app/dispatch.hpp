#pragma once
// The page-command dispatcher: the one handler the window shell is given. A
// table of every page command with its typed arguments (read from the call's
// JSON object by camelCase key), the mode it runs in, and its body.

#include <orvane/app/commands.hpp>
#include <orvane/app/models_cmd.hpp>
#include <orvane/app/shell/app.hpp>
#include <orvane/app/shell/call.hpp>
#include <orvane/core/dictionary.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/settings.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace orvane_app_lib::dispatch {

// Where a body runs.
enum class Mode {
  Main,        // inline on the delivering (main) thread, answered before dispatch returns
  MainMayAsk,  // the same; the body may wait on a modal question
  Task,        // on the async task pool; dispatch returns at once
  Blocking,    // a task that hands the body to the blocking pool and waits for it
  Network,     // on a pool of its own: a slow server never holds the task workers
};

// The JSON forms an argument may take.
enum class Arg { Text, Flag, U8, U32, OptText, OptFlag, Settings, Dictionary };

struct ArgSpec {
  std::string_view key;  // camelCase, as the page sends it
  Arg type;
};

using ArgValue =
    std::variant<std::string, bool, std::uint8_t, std::uint32_t, std::optional<std::string>,
                 std::optional<bool>, orvane_core::settings::Settings, orvane_core::dictionary::Dictionary>;

// One call as a body sees it: its arguments read in table order, the
// application, the calling window's label, the dispatcher's links and the
// platform it serves on.
struct Input {
  std::vector<ArgValue> args;
  std::shared_ptr<Host> host;
  std::string window;
  std::shared_ptr<const Links> links = std::make_shared<const Links>();
  std::shared_ptr<orvane_macshell::platform::Platform> platform;

  const std::string& text(std::size_t i) const { return std::get<std::string>(args.at(i)); }
  bool flag(std::size_t i) const { return std::get<bool>(args.at(i)); }
  std::uint8_t u8(std::size_t i) const { return std::get<std::uint8_t>(args.at(i)); }
  std::uint32_t u32(std::size_t i) const { return std::get<std::uint32_t>(args.at(i)); }
  const std::optional<std::string>& opt_text(std::size_t i) const {
    return std::get<std::optional<std::string>>(args.at(i));
  }
  std::optional<bool> opt_flag(std::size_t i) const { return std::get<std::optional<bool>>(args.at(i)); }
  const orvane_core::settings::Settings& settings(std::size_t i) const {
    return std::get<orvane_core::settings::Settings>(args.at(i));
  }
  const orvane_core::dictionary::Dictionary& dictionary(std::size_t i) const {
    return std::get<orvane_core::dictionary::Dictionary>(args.at(i));
  }
};

// A body's answer: the JSON value, or the error text the page's call rejects with.
using Answer = std::expected<orvane_core::json::Dom, std::string>;
using Body = Answer (*)(const Input&);

struct Command {
  std::string_view name;
  Mode mode;
  std::span<const ArgSpec> args;
  Body body;
  // The labels of the windows whose page calls this command. A call from any
  // other window is refused, so a page reaches only what it was built to use.
  std::span<const std::string_view> windows;
};

// True when `command` answers calls from window `window`.
bool answers(const Command& command, std::string_view window);
// The names of the commands of `commands` that window `window` may call, in table order.
std::vector<std::string_view> commands_for(std::span<const Command> commands, std::string_view window);

// What the model, sample and download bodies take from the application for
// the call `in`: this build's data folder, machine, model resolution, save path
// and events.
models_cmd::Context models_context(const Input& in);

// Every page command, in the pages' contract order.
std::span<const Command> table();
// The command named exactly `name` (byte for byte), or null.
const Command* find(std::string_view name);

// Reads the command's arguments from `args` (an object) in table order. The
// first that cannot be read gives "invalid args `{key}` for command `{name}`:
// {reason}", the reason "command {name} missing required key {key}" for a
// missing key. Members the command does not read are ignored.
std::expected<std::vector<ArgValue>, std::string> read_args(const Command& command,
                                                            const orvane_core::json::Value& args);

// A fixed set of worker threads running queued jobs in order of arrival. A
// job that throws ends only itself. The destructor runs what is queued, then
// joins.
class WorkerPool {
 public:
  WorkerPool(std::string name, std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`. Any thread.
  void post(std::function<void()> job);

 private:
  void work();
  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  bool stopping_ = false;                   // guarded by mutex_
  std::vector<std::thread> threads_;
};

// Runs calls against the table. Owns the async task pool, the blocking pool
// and the pool for calls that wait on a server.
class Dispatcher {
 public:
  // Serves `commands` (tests give a table of their own) on `platform`; the
  // bodies reach other modules through `links`.
  explicit Dispatcher(std::shared_ptr<orvane_macshell::platform::Platform> platform,
                      std::span<const Command> commands = table(), Links links = {});
  ~Dispatcher();

  // False, with nothing read or settled, for a name outside the table.
  // Otherwise true, after answering (main modes) or starting the task; a call
  // from a window the command does not answer is refused unread.
  bool dispatch(std::shared_ptr<Host> host, shell::Call& call);

 private:
  // Reads the arguments, runs the body in `mode`'s way and settles the reply.
  static void run(const Command& command, std::shared_ptr<Host> host, std::shared_ptr<const Links> links,
                  std::shared_ptr<orvane_macshell::platform::Platform> platform, const shell::Call& call,
                  WorkerPool* blocking);

  std::span<const Command> commands_;
  std::shared_ptr<const Links> links_;
  std::shared_ptr<orvane_macshell::platform::Platform> platform_;
  std::unique_ptr<WorkerPool> blocking_;
  std::unique_ptr<WorkerPool> network_;
  // Declared last so it is destroyed first: its tasks may wait on the blocking pool.
  std::unique_ptr<WorkerPool> tasks_;
};

// The window shell's command handler over `dispatcher`.
shell::CommandHandler handler(std::shared_ptr<Dispatcher> dispatcher);

}  // namespace orvane_app_lib::dispatch
