/*
 * Simulated modal alerts that record each request and answer it from a queue of scripted button
 * indices, falling back to a default index. Calls made off the main thread are counted rather than
 * refused. A one-shot action can be set to run while the next alert is open.
 */
#include "orvane/macshell/sim/alerts.hpp"

#include <utility>

namespace orvane_macshell::sim {

SimAlerts::SimAlerts(std::shared_ptr<platform::MainThread> main_thread) : main_(std::move(main_thread)) {}

// The lock is taken only to count an off-main call; the call itself still goes ahead.
void SimAlerts::check_thread() {
  if (!main_->is_main()) {
    std::lock_guard lock(mutex_);
    ++off_main_;
  }
}

void SimAlerts::activate_app() {
  check_thread();
  std::lock_guard lock(mutex_);
  ++activations_;
}

long SimAlerts::run_modal(const platform::AlertRequest& request) {
  check_thread();
  std::function<void()> meanwhile;
  {
    std::lock_guard lock(mutex_);
    meanwhile = std::exchange(while_open_, nullptr);
  }
  if (meanwhile) meanwhile();
  std::lock_guard lock(mutex_);
  shown_.push_back(request);
  int index = default_;
  if (!script_.empty()) {
    index = script_.front();
    script_.pop_front();
  }
  // The answer offsets the first-button code by the index; a scripted 1 gives kAlertFirstButton +
  // 1.
  return platform::kAlertFirstButton + index;
}

void SimAlerts::script_answer(int button_index) {
  std::lock_guard lock(mutex_);
  script_.push_back(button_index);
}

void SimAlerts::while_open(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  while_open_ = std::move(action);
}

void SimAlerts::set_default_answer(int button_index) {
  std::lock_guard lock(mutex_);
  default_ = button_index;
}

std::vector<platform::AlertRequest> SimAlerts::shown() {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::size_t SimAlerts::activations() {
  std::lock_guard lock(mutex_);
  return activations_;
}

std::size_t SimAlerts::off_main_calls() {
  std::lock_guard lock(mutex_);
  return off_main_;
}

}  // namespace orvane_macshell::sim
