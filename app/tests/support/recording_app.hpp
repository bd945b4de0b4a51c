#pragma once
// The application as the runtime and the page commands see it, recording what they asked
// of it: page events, menu refreshes, start-up marks and window requests. Any thread.

#include <orvane/app/commands.hpp>
#include <orvane/app/runtime_state.hpp>
#include <orvane/core/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_test {

class RecordingApp final : public orvane_app_lib::AppHandle, public orvane_app_lib::Host {
 public:
  struct Sent {
    std::string event;
    orvane_core::json::Dom payload;
  };

  // Notifies under the lock: a waiter that sees the event may end the test and destroy us,
  // which must not happen while a sender thread is still inside notify_all.
  bool emit(std::string_view event, const orvane_core::json::Dom& payload) override {
    std::lock_guard lock(mutex);
    sent.push_back({std::string(event), payload});
    changed.notify_all();
    return accept;
  }
  void refresh_tray() override {
    std::lock_guard lock(mutex);
    ++tray_refreshes;
    phases_at_refresh.push_back(orvane_app_lib::runtime_state::PHASE.load());
  }
  void mark_startup(std::string_view label) override {
    std::lock_guard lock(mutex);
    startup_marks.emplace_back(label);
  }
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex);
    for (const auto& w : windows)
      if (w == label) return true;
    return false;
  }
  std::expected<void, std::string> destroy_window(std::string_view label) override {
    std::lock_guard lock(mutex);
    for (auto it = windows.begin(); it != windows.end(); ++it)
      if (*it == label) {
        destroyed.push_back(*it);
        windows.erase(it);
        return {};
      }
    return std::unexpected("no window " + std::string(label));
  }
  orvane_app_lib::shell::App* shell() override { return nullptr; }

  // The events named `name` sent so far, in order.
  std::vector<Sent> events(std::string_view name) {
    std::lock_guard lock(mutex);
    std::vector<Sent> out;
    for (const auto& s : sent)
      if (s.event == name) out.push_back(s);
    return out;
  }
  // Waits (real time, bounded) until `count` events named `name` were sent; false on time-out.
  bool wait_for(std::string_view name, std::size_t count,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (const auto& s : sent) n += s.event == name;
      return n >= count;
    });
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Sent> sent;  // guarded by mutex
  int tray_refreshes = 0;  // guarded by mutex
  // What start-up said it was doing at each menu refresh; guarded by mutex.
  std::vector<orvane_app_lib::runtime_state::Phase> phases_at_refresh;
  std::vector<std::string> startup_marks;    // guarded by mutex
  std::vector<std::string> windows{"main"};  // guarded by mutex
  std::vector<std::string> destroyed;        // guarded by mutex
  bool accept = true;                        // what emit answers
};

}  // namespace orvane_test
