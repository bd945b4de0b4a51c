#pragma once
// Accessibility trust and secure event input.

namespace orvane_macshell::platform {

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // AXIsProcessTrustedWithOptions; with `prompt` macOS shows its prompt when not trusted.
  virtual bool is_trusted(bool prompt) = 0;
};

class SecureInput {
 public:
  virtual ~SecureInput() = default;
  // IsSecureEventInputEnabled: a password field has the keyboard focus.
  virtual bool is_enabled() = 0;
};

}  // namespace orvane_macshell::platform
