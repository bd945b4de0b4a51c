/*
 * Runs a body on a detached thread and lets a caller ask it to stop, then wait up to a limit.
 * start() and the thread share State through a shared_ptr; stop() requests stop, then waits for
 * the ended flag.
 */
#include <orvane/app/runtime_thread.hpp>

#include <thread>

namespace orvane_app_lib {

void RuntimeThread::start(Body body) {
  auto state = std::make_shared<State>();
  std::thread([state, body = std::move(body)] {
    // Marked ended however the body leaves, so a waiting stop() returns.
    struct Ended {
      State& s;
      ~Ended() {
        {
          std::lock_guard lock(s.mutex);
          s.ended = true;
        }
        s.ended_cv.notify_all();
      }
    } ended{*state};
    body(state->stop.get_token());
  }).detach();
  state_ = std::move(state);
}

bool RuntimeThread::stop(std::chrono::milliseconds within) {
  // Never started: nothing to wait for.
  if (!state_) return true;
  state_->stop.request_stop();
  std::unique_lock lock(state_->mutex);
  return state_->ended_cv.wait_for(lock, within, [this] { return state_->ended; });
}

RuntimeThread& runtime_thread() {
  static auto* thread = new RuntimeThread();
  return *thread;
}

}  // namespace orvane_app_lib
