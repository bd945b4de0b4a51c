/*
 * Simulates keyboard event taps and the run loops that deliver their events. A tap is created with
 * a mask and handler, gets a run-loop source, and becomes live once it is enabled and its source
 * is added to a loop. inject queues an event on the loop of every live tap whose mask takes it,
 * and run_in_mode on that loop's thread calls the handlers. All state sits under one mutex: cv_
 * serves the test waits, and each loop's own cv wakes its runs. Handlers run with the lock
 * released. Test controls script listen access, creation failures and finished runs.
 */
#include "orvane/macshell/sim/keyboard.hpp"

#include "orvane/macshell/sim/clock.hpp"

#include <algorithm>
#include <atomic>
#include <vector>

namespace orvane_macshell::sim {

using platform::RunResult;
using platform::TapEvent;

namespace {

// The two tap-disabled notifications pass whatever the mask. Any other type passes when its bit is
// set; type 10 passes when the mask has 1 << 10. Types of 64 or above never pass, since the mask
// has only 64 bits.
bool mask_takes(std::uint64_t mask, std::uint32_t type) {
  if (type == platform::kEventTapDisabledByTimeout || type == platform::kEventTapDisabledByUserInput)
    return true;
  return type < 64 && (mask & (std::uint64_t{1} << type)) != 0;
}

// One inject across possibly several taps: ready once every delivery ran or was dropped.
struct Pending {
  std::atomic<int> left{0};
  std::atomic<bool> dropped{false};
  std::promise<bool> result;
  // Each delivery reports exactly once, and the last one sets the promise to true only if none was
  // dropped. With two taps, one of them invalidated before running, left goes 2, 1, 0 and the
  // result is false.
  void finish(bool ran) {
    if (!ran) dropped = true;
    if (--left == 0) result.set_value(!dropped);
  }
};

}  // namespace

struct SimKeyboard::Delivery {
  std::uintptr_t tap = 0;
  TapEvent event;
  std::shared_ptr<Pending> pending;  // null for notifications and forwarded events
};

struct SimKeyboard::Tap {
  std::uint64_t mask = 0;
  // Shared so a delivery in progress survives an invalidation; dropped when invalidated,
  // as releasing a tap frees its callback.
  std::shared_ptr<platform::TapHandler> handler;
  bool valid = true;
  bool enabled = false;
  // The tap's source id and the loop it was added to, 0 when none. A live tap needs its loop to
  // still exist.
  std::uintptr_t source = 0;
  std::uintptr_t loop = 0;
};

// The run loop of one thread. The queue holds deliveries waiting for run_in_mode on that thread;
// stopped is a one-shot request that the next run consumes.
struct SimKeyboard::Loop {
  std::thread::id thread;
  std::deque<Delivery> queue;
  std::vector<std::uintptr_t> sources;
  bool stopped = false;
  bool running = false;
  std::condition_variable cv;
};

SimKeyboard::SimKeyboard(std::shared_ptr<platform::Clock> clock) : clock_(std::move(clock)) {}

SimKeyboard::~SimKeyboard() = default;

bool SimKeyboard::preflight_listen_access() {
  std::lock_guard lock(mutex_);
  return listen_;
}

bool SimKeyboard::request_listen_access() {
  std::lock_guard lock(mutex_);
  ++requests_;
  if (grant_on_request_) listen_ = true;
  cv_.notify_all();
  return listen_;
}

platform::TapRef SimKeyboard::create_tap(std::uint64_t event_mask, platform::TapHandler handler) {
  std::lock_guard lock(mutex_);
  // Scripted failures are consumed one per call and take precedence over the access check.
  if (fail_taps_ > 0) {
    --fail_taps_;
    return 0;
  }
  // Without listen access, creation fails unless a test allowed it.
  if (!listen_ && !create_without_access_) return 0;
  auto tap = std::make_unique<Tap>();
  tap->mask = event_mask;
  tap->handler = std::make_shared<platform::TapHandler>(std::move(handler));
  // A fresh tap is enabled, as a created event tap is.
  tap->enabled = true;
  // Taps, sources and loops all draw ids from one counter, so a handle never names two kinds of
  // object.
  const auto id = next_id_++;
  taps_.emplace(id, std::move(tap));
  ++created_;
  cv_.notify_all();
  return id;
}

void SimKeyboard::enable_tap(platform::TapRef tap, bool on) {
  std::lock_guard lock(mutex_);
  ++enables_;
  if (auto it = taps_.find(tap); it != taps_.end() && it->second->valid) it->second->enabled = on;
  cv_.notify_all();
}

void SimKeyboard::invalidate_tap(platform::TapRef tap) {
  // Removes the tap's queued deliveries from every loop. Their pending injects are finished as
  // dropped after the lock is released, so an inject waiting on them resolves to false.
  std::vector<Delivery> dropped;
  {
    std::lock_guard lock(mutex_);
    auto it = taps_.find(tap);
    // A second invalidation of the same tap does nothing and is not counted again.
    if (it == taps_.end() || !it->second->valid) return;
    it->second->valid = false;
    it->second->enabled = false;
    it->second->handler.reset();
    ++invalidated_;
    for (auto& [id, loop] : loops_) {
      auto& q = loop->queue;
      for (auto d = q.begin(); d != q.end();) {
        if (d->tap == tap) {
          dropped.push_back(std::move(*d));
          d = q.erase(d);
        } else {
          ++d;
        }
      }
    }
    cv_.notify_all();
  }
  for (auto& d : dropped)
    if (d.pending) d.pending->finish(false);
}

platform::SourceRef SimKeyboard::create_run_loop_source(platform::TapRef tap) {
  std::lock_guard lock(mutex_);
  // A scripted source failure is one-shot and wins even for a valid tap.
  if (fail_source_) {
    fail_source_ = false;
    return 0;
  }
  auto it = taps_.find(tap);
  if (it == taps_.end() || !it->second->valid) return 0;
  const auto id = next_id_++;
  sources_[id] = tap;
  it->second->source = id;
  return id;
}

// The tap keeps its source id, so the tap can still become live after the handle is released.
void SimKeyboard::release_source(platform::SourceRef source) {
  std::lock_guard lock(mutex_);
  // The tap keeps its own reference; releasing ours only forgets the handle.
  sources_.erase(source);
}

// The caller must hold mutex_. A thread's first call creates its loop and maps the thread to it;
// later calls return the same loop.
SimKeyboard::Loop& SimKeyboard::loop_of_this_thread() {
  const auto self = std::this_thread::get_id();
  if (auto it = loop_by_thread_.find(self); it != loop_by_thread_.end()) return *loops_.at(it->second);
  const auto id = next_id_++;
  auto loop = std::make_unique<Loop>();
  loop->thread = self;
  auto& ref = *loop;
  loops_.emplace(id, std::move(loop));
  loop_by_thread_[self] = id;
  return ref;
}

platform::RunLoopRef SimKeyboard::current() {
  std::lock_guard lock(mutex_);
  loop_of_this_thread();
  return loop_by_thread_.at(std::this_thread::get_id());
}

void SimKeyboard::add_source(platform::RunLoopRef loop, platform::SourceRef source) {
  std::lock_guard lock(mutex_);
  auto l = loops_.find(loop);
  auto s = sources_.find(source);
  if (l == loops_.end() || s == sources_.end()) return;
  l->second->sources.push_back(source);
  // Adding the source binds its tap to this loop, which makes an enabled, valid tap live.
  if (auto t = taps_.find(s->second); t != taps_.end()) t->second->loop = loop;
  cv_.notify_all();
}

void SimKeyboard::remove_source(platform::RunLoopRef loop, platform::SourceRef source) {
  std::lock_guard lock(mutex_);
  auto l = loops_.find(loop);
  if (l == loops_.end()) return;
  std::erase(l->second->sources, source);
  // The tap is unbound only if it was bound to this loop; removing the source from another loop
  // leaves the binding alone.
  if (auto s = sources_.find(source); s != sources_.end())
    if (auto t = taps_.find(s->second); t != taps_.end() && t->second->loop == loop) t->second->loop = 0;
  cv_.notify_all();
}

// A pending stop returns Stopped without running, and an empty loop or a scripted finish returns
// Finished. Otherwise the run handles deliveries until the deadline (TimedOut), a stop, or, if
// asked, the first handler call.
RunResult SimKeyboard::run_in_mode(double seconds, bool return_after_source_handled) {
  std::unique_lock lock(mutex_);
  Loop& loop = loop_of_this_thread();
  if (loop.stopped) {
    loop.stopped = false;
    return RunResult::Stopped;
  }
  if (loop.sources.empty() || finish_next_ > 0) {
    if (finish_next_ > 0) --finish_next_;
    ++finished_;
    cv_.notify_all();
    return RunResult::Finished;
  }
  const auto deadline = clock_->now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::duration<double>(seconds));
  // Under a virtual clock the loop waits with no timeout, since virtual time never passes by
  // itself. A stop, a new delivery or time_moved wakes it to compare now with the deadline. For
  // 0.5 seconds it times out only once the clock has been advanced by 0.5 s and the loop woken.
  const bool real_time = dynamic_cast<VirtualClock*>(clock_.get()) == nullptr;
  loop.running = true;
  ++runs_;
  cv_.notify_all();
  RunResult result = RunResult::TimedOut;
  for (;;) {
    if (loop.stopped) {
      loop.stopped = false;
      result = RunResult::Stopped;
      break;
    }
    if (!loop.queue.empty()) {
      Delivery d = std::move(loop.queue.front());
      loop.queue.pop_front();
      auto tap = taps_.find(d.tap);
      const bool ok = tap != taps_.end() && tap->second->valid;
      // The handler is held by a shared_ptr, so an invalidation during the call cannot free it. A
      // delivery whose tap is gone or invalid finishes its pending inject as dropped.
      std::shared_ptr<platform::TapHandler> handler = ok ? tap->second->handler : nullptr;
      // The lock is released so that the handler can call back into this object, such as
      // enable_tap, without deadlocking.
      lock.unlock();
      if (handler) (*handler)(d.event);
      if (d.pending) d.pending->finish(handler != nullptr);
      lock.lock();
      // Only a delivery that reached a handler ends the run early; dropped ones let the run
      // continue.
      if (return_after_source_handled && handler) {
        result = RunResult::HandledSource;
        break;
      }
      continue;
    }
    const auto now = clock_->now();
    if (now >= deadline) break;
    if (real_time)
      loop.cv.wait_for(lock, deadline - now);
    else
      loop.cv.wait(lock);
  }
  loop.running = false;
  cv_.notify_all();
  return result;
}

void SimKeyboard::stop(platform::RunLoopRef loop) {
  std::lock_guard lock(mutex_);
  if (auto l = loops_.find(loop); l != loops_.end()) {
    l->second->stopped = true;
    l->second->cv.notify_all();
  }
}

void SimKeyboard::set_listen_access(bool granted) {
  std::lock_guard lock(mutex_);
  listen_ = granted;
}

void SimKeyboard::set_grant_on_request(bool grant) {
  std::lock_guard lock(mutex_);
  grant_on_request_ = grant;
}

void SimKeyboard::set_create_without_access(bool allow) {
  std::lock_guard lock(mutex_);
  create_without_access_ = allow;
}

std::size_t SimKeyboard::request_count() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void SimKeyboard::fail_tap_creation(std::size_t n) {
  std::lock_guard lock(mutex_);
  fail_taps_ = n;
}

void SimKeyboard::fail_source_creation() {
  std::lock_guard lock(mutex_);
  fail_source_ = true;
}

// The caller holds mutex_. A tap is live only when it is valid, enabled and attached to a loop
// that still exists.
bool SimKeyboard::tap_live(const Tap& tap) const {
  return tap.valid && tap.enabled && tap.loop != 0 && loops_.contains(tap.loop);
}

// The future resolves to false at once when no live tap takes the event. Otherwise it resolves
// after every target loop has run or dropped its delivery.
std::future<bool> SimKeyboard::inject(TapEvent event) {
  auto pending = std::make_shared<Pending>();
  auto future = pending->result.get_future();
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::uintptr_t, Loop*>> targets;
  for (auto& [id, tap] : taps_)
    if (tap_live(*tap) && mask_takes(tap->mask, event.type))
      targets.emplace_back(id, loops_.at(tap->loop).get());
  if (targets.empty()) {
    pending->result.set_value(false);
    return future;
  }
  // The count is set before any delivery is queued, under the lock, so no finish can run before
  // it.
  pending->left = static_cast<int>(targets.size());
  for (auto& [id, loop] : targets) {
    loop->queue.push_back(Delivery{id, event, pending});
    loop->cv.notify_all();
  }
  return future;
}

bool SimKeyboard::inject_and_wait(TapEvent event, std::chrono::milliseconds timeout) {
  auto f = inject(event);
  // A timeout answers false, yet the deliveries stay queued and may still run later.
  if (f.wait_for(timeout) != std::future_status::ready) return false;
  return f.get();
}

// Each live tap is turned off, and its loop gets the type as a notification with no pending
// inject, queued whatever the tap's mask.
void SimKeyboard::disable_taps(std::uint32_t type) {
  std::lock_guard lock(mutex_);
  for (auto& [id, tap] : taps_) {
    if (!tap_live(*tap)) continue;
    tap->enabled = false;
    auto& loop = *loops_.at(tap->loop);
    loop.queue.push_back(Delivery{id, TapEvent{type, 0, 0, false}, nullptr});
    loop.cv.notify_all();
  }
}

bool SimKeyboard::wait_for_live_taps(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(
               std::count_if(taps_.begin(), taps_.end(), [&](auto& t) { return tap_live(*t.second); })) >= n;
  });
}

std::size_t SimKeyboard::live_tap_count() {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(taps_.begin(), taps_.end(), [&](auto& t) { return tap_live(*t.second); }));
}

std::size_t SimKeyboard::taps_created() {
  std::lock_guard lock(mutex_);
  return created_;
}

std::size_t SimKeyboard::taps_invalidated() {
  std::lock_guard lock(mutex_);
  return invalidated_;
}

std::size_t SimKeyboard::enable_calls() {
  std::lock_guard lock(mutex_);
  return enables_;
}

// Idle means that no loop is running and every tap has been invalidated.
bool SimKeyboard::wait_until_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] {
    for (auto& [id, loop] : loops_)
      if (loop->running) return false;
    for (auto& [id, tap] : taps_)
      if (tap->valid) return false;
    return true;
  });
}

bool SimKeyboard::wait_for_runs(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return runs_ >= n; });
}

// The next n runs return Finished at once, each counted by finished_runs, unless a stop is pending
// first.
void SimKeyboard::finish_runs(std::size_t n) {
  std::lock_guard lock(mutex_);
  finish_next_ = n;
}

std::size_t SimKeyboard::finished_runs() {
  std::lock_guard lock(mutex_);
  return finished_;
}

// Wakes every loop so that runs under a virtual clock recheck their deadline.
void SimKeyboard::time_moved() {
  std::lock_guard lock(mutex_);
  for (auto& [id, loop] : loops_) loop->cv.notify_all();
}

}  // namespace orvane_macshell::sim
