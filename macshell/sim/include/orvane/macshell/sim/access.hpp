#pragma once
// Simulated Accessibility trust and secure event input: flags and a prompt counter.

#include <atomic>
#include <cstddef>

#include "orvane/macshell/platform/accessibility.hpp"

namespace orvane_macshell::sim {

class SimAccessibility final : public platform::Accessibility {
 public:
  bool is_trusted(bool prompt) override;

  // Test controls.
  void set_trusted(bool trusted) { trusted_ = trusted; }
  // Whether a prompt makes the process trusted at once (the user said yes).
  void set_trust_on_prompt(bool yes) { trust_on_prompt_ = yes; }
  std::size_t prompt_count() const { return prompts_; }

 private:
  std::atomic<bool> trusted_{true};
  std::atomic<bool> trust_on_prompt_{false};
  std::atomic<std::size_t> prompts_{0};
};

class SimSecureInput final : public platform::SecureInput {
 public:
  bool is_enabled() override { return on_; }
  void set_enabled(bool on) { on_ = on; }

 private:
  std::atomic<bool> on_{false};
};

}  // namespace orvane_macshell::sim
