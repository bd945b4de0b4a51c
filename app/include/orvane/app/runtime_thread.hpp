#pragma once
// The runtime thread as start-up holds it: started once, and before the
// process ends asked to stop and waited for, so the engine it owns (and the
// local cleanup server inside it) is dropped properly.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace orvane_app_lib {

class RuntimeThread {
 public:
  using Body = std::function<void(std::stop_token)>;

  // Runs `body` on a new detached thread with a token that `stop` triggers.
  // Throws std::system_error when no thread can be made.
  void start(Body body);
  // Asks the body to stop and waits up to `within` for it to return. True
  // when it returned (or nothing was started); false when it is still busy.
  bool stop(std::chrono::milliseconds within);

 private:
  struct State {
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;  // guarded by `mutex`
  };
  std::shared_ptr<State> state_;  // shared with the thread, which may outlive this
};

// The process's runtime thread (never destroyed). Main thread.
RuntimeThread& runtime_thread();

}  // namespace orvane_app_lib
