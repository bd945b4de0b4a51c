/*
 * Holds at most one payload for a limited time. `arm` stores it with the time it was armed, and
 * `valid` drops it once `kValidity` has passed. `take` hands it out once and leaves the buffer
 * empty.
 */
#include <orvane/core/retry.hpp>

namespace orvane_core::retry {

void Buffer::arm(Payload payload, Instant now) { held_ = Held{std::move(payload), now}; }

bool Buffer::valid(Instant now) {
  if (!held_) return false;
  // A clock that went backwards counts as no time passed.
  const auto elapsed = now > held_->armed ? now - held_->armed : Instant::duration::zero();
  // Elapsed time is cut to whole seconds before the comparison.
  if (std::chrono::duration_cast<std::chrono::seconds>(elapsed) >= kValidity) {
    held_.reset();
    return false;
  }
  return true;
}

// Each armed payload can be taken at most once.
std::optional<Payload> Buffer::take(Instant now) {
  if (!valid(now)) return std::nullopt;
  Payload p = std::move(held_->payload);
  held_.reset();
  return p;
}

}  // namespace orvane_core::retry
