/*
 * Implements a channel with many senders and one receiver over a single shared state, guarded by a
 * mutex and a condition variable. Each Sender adds itself to the sender count on construction and
 * removes itself on drop. The receiver treats a stop request, or no senders with an empty queue,
 * as closed. A wakes counter lets a moving clock or a stop request rouse the waiting receiver
 * without an event. SignalSlot keeps one sender that code anywhere can post through.
 */
#include <orvane/app/event.hpp>

#include <condition_variable>
#include <deque>

namespace orvane_app_lib::runtime_mac {

struct ChannelState {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<Event> queue;     // guarded by mutex
  std::size_t senders = 0;     // guarded by mutex
  bool receiver_gone = false;  // guarded by mutex
  // Bumped by wakers and stop callbacks. The receiver compares it with the value it saw before
  // waiting.
  std::uint64_t wakes = 0;     // guarded by mutex
};

Sender::Sender(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}
Sender::Sender(const Sender& other) : Sender(other.state_) {}
// The copy adds to the sender count before the move assignment drops the old state, so the count
// never dips to zero mid-assignment.
Sender& Sender::operator=(const Sender& other) {
  if (this != &other) {
    Sender copy(other);
    *this = std::move(copy);
  }
  return *this;
}
// A move leaves the count unchanged: the moved-from sender has no state, so its later drop does
// nothing.
Sender::Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
Sender& Sender::operator=(Sender&& other) noexcept {
  if (this != &other) {
    drop();
    state_ = std::move(other.state_);
  }
  return *this;
}
Sender::~Sender() { drop(); }

void Sender::drop() noexcept {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    --state_->senders;
  }
  // Notifies after unlocking, so a receiver waiting for senders == 0 sees the last drop and
  // returns Closed.
  state_->cv.notify_all();
  state_.reset();
}

bool Sender::send(Event event) const {
  if (!state_) return false;
  {
    std::lock_guard lock(state_->mutex);
    // Once the receiver is gone, send reports false and the event is discarded.
    if (state_->receiver_gone) return false;
    state_->queue.push_back(std::move(event));
  }
  state_->cv.notify_all();
  return true;
}

Receiver::~Receiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  // Clears queued events so nothing is held for a receiver that no longer exists.
  state_->receiver_gone = true;
  state_->queue.clear();
}

std::variant<Event, Receiver::TimedOut, Receiver::Closed> Receiver::recv_until(
    orvane_macshell::platform::Clock& clock, std::chrono::steady_clock::time_point deadline,
    const std::stop_token& stop) {
  auto& s = *state_;
  // The callback bumps wakes under the lock, so an ongoing wait notices it. If stop was already
  // requested, std::stop_callback runs the callback right away.
  std::stop_callback on_stop(stop, [&s] {
    {
      std::lock_guard lock(s.mutex);
      ++s.wakes;
    }
    s.cv.notify_all();
  });
  std::unique_lock lock(s.mutex);
  for (;;) {
    // A stop request wins even over queued events.
    if (stop.stop_requested()) return Closed{};
    if (!s.queue.empty()) {
      Event e = std::move(s.queue.front());
      s.queue.pop_front();
      return e;
    }
    // Queued events are drained before this check, so events sent before the last sender dropped
    // are still delivered.
    if (s.senders == 0) return Closed{};
    const auto now = clock.now();
    if (now >= deadline) return TimedOut{};
    // The remaining time is measured on `clock`; a virtual clock wakes us
    // through the waker when it moves, a real one simply lets this expire.
    const std::uint64_t seen = s.wakes;
    s.cv.wait_for(lock, deadline - now, [&] {
      return s.wakes != seen || !s.queue.empty() || s.senders == 0 || stop.stop_requested();
    });
  }
}

std::function<void()> Receiver::waker() const {
  // Holds only a weak pointer, so a waker that outlives the channel does nothing.
  return [weak = std::weak_ptr<ChannelState>(state_)] {
    if (auto s = weak.lock()) {
      {
        std::lock_guard lock(s->mutex);
        ++s->wakes;
      }
      s->cv.notify_all();
    }
  };
}

std::pair<Sender, Receiver> channel() {
  auto state = std::make_shared<ChannelState>();
  return {Sender(state), Receiver(state)};
}

bool SignalSlot::store(Sender sender) {
  std::lock_guard lock(mutex_);
  // Only the first sender is kept. Later ones are refused and dropped.
  if (sender_) return false;
  sender_.emplace(std::move(sender));
  return true;
}

bool SignalSlot::send(Event event) {
  std::lock_guard lock(mutex_);
  return sender_ && sender_->send(std::move(event));
}

// Leaked on purpose: senders may still signal while the process exits.
SignalSlot& SIGNAL = *new SignalSlot();

}  // namespace orvane_app_lib::runtime_mac
