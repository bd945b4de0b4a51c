// Replies that settle exactly once, from any thread.

#include <orvane/app/shell/call.hpp>

#include <fmt/format.h>

#include <mutex>

namespace orvane_app_lib::shell {

// Shared by every copy of one Reply, so whichever copy settles first delivers and every later
// resolve or reject returns false.
struct Reply::State {
  std::string command;
  std::mutex lock;
  std::function<void(std::string)> deliver;  // guarded by lock; empty once settled

  // Takes the delivery function out under the lock and calls it only after unlocking, so a
  // delivery that blocks or settles another reply never runs with this lock held.
  bool settle(std::string envelope) {
    std::function<void(std::string)> d;
    {
      std::lock_guard<std::mutex> g(lock);
      if (!deliver) return false;
      d = std::move(deliver);
      deliver = nullptr;
    }
    d(std::move(envelope));
    return true;
  }

  // Runs when the last copy is dropped unsettled, so the page still gets an error envelope instead
  // of waiting forever.
  ~State() {
    if (deliver) {
      orvane_core::json::Dom e = {{"error", fmt::format("Command {} gave no answer", command)}};
      deliver(orvane_core::json::compact(e));
    }
  }
};

Reply Reply::create(std::string command, std::function<void(std::string)> deliver) {
  Reply r;
  r.state_ = std::make_shared<State>();
  r.state_->command = std::move(command);
  r.state_->deliver = std::move(deliver);
  return r;
}

bool Reply::resolve(const orvane_core::json::Dom& value) const {
  return resolve_json(orvane_core::json::compact(value));
}

// A default-made Reply has no state: it delivers nothing and returns false.
bool Reply::resolve_json(std::string json_text) const {
  return state_ && state_->settle("{\"ok\":" + json_text + "}");
}

bool Reply::reject(std::string_view error) const {
  orvane_core::json::Dom e = {{"error", std::string(error)}};
  return state_ && state_->settle(orvane_core::json::compact(e));
}

// A Reply without state counts as settled.
bool Reply::settled() const {
  if (!state_) return true;
  std::lock_guard<std::mutex> g(state_->lock);
  return !state_->deliver;
}

}  // namespace orvane_app_lib::shell
