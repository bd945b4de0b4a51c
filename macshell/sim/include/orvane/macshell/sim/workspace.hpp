#pragma once
// Simulated workspace: a settable frontmost application; the real process id.

#include <mutex>
#include <optional>

#include "orvane/macshell/platform/workspace.hpp"

namespace orvane_macshell::sim {

class SimWorkspace final : public platform::Workspace {
 public:
  std::optional<platform::FrontApp> frontmost() override;
  std::int64_t current_pid() override;

  // Test control: absent means no frontmost application.
  void set_frontmost(std::optional<platform::FrontApp> app);

 private:
  std::mutex mutex_;
  std::optional<platform::FrontApp> front_ =
      platform::FrontApp{4242, std::string("com.example.editor"), std::string("Editor")};
};

}  // namespace orvane_macshell::sim
