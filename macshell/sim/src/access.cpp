/*
 * Reports trust; asking with a prompt while untrusted counts the prompt and may grant trust.
 */
#include "orvane/macshell/sim/access.hpp"

namespace orvane_macshell::sim {

bool SimAccessibility::is_trusted(bool prompt) {
  if (prompt && !trusted_) {
    ++prompts_;
    if (trust_on_prompt_) trusted_ = true;
  }
  return trusted_;
}

}  // namespace orvane_macshell::sim
