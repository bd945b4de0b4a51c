#pragma once
// Simulated alerts: scripted answers and a record of what was asked. Calls off the main
// thread are counted as violations.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "orvane/macshell/platform/alerts.hpp"
#include "orvane/macshell/platform/main_thread.hpp"

namespace orvane_macshell::sim {

class SimAlerts final : public platform::Alerts {
 public:
  explicit SimAlerts(std::shared_ptr<platform::MainThread> main_thread);

  void activate_app() override;
  long run_modal(const platform::AlertRequest& request) override;

  // Test controls. Each alert takes the next scripted button index; without one, the
  // default (the first button, as Return would choose).
  void script_answer(int button_index);
  void set_default_answer(int button_index);
  // Runs while the next alert is open, as the nested main loop of a real one would run
  // what the user does meanwhile; once.
  void while_open(std::function<void()> action);
  std::vector<platform::AlertRequest> shown();
  std::size_t activations();
  std::size_t off_main_calls();

 private:
  void check_thread();
  std::shared_ptr<platform::MainThread> main_;
  std::mutex mutex_;
  std::deque<int> script_;
  std::function<void()> while_open_;
  int default_ = 0;
  std::vector<platform::AlertRequest> shown_;
  std::size_t activations_ = 0;
  std::size_t off_main_ = 0;
};

}  // namespace orvane_macshell::sim
