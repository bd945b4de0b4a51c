#pragma once
// The retry buffer: one recording or one finished text, valid for 60 s.

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane_core::retry {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kValidity{60};

struct Audio {
  std::vector<float> pcm;  // 16 kHz mono
};
struct Text {
  std::string text;
};
using Payload = std::variant<Audio, Text>;

class Buffer {
 public:
  // Holds `payload` from `now` on, replacing anything held.
  void arm(Payload payload, Instant now);
  void clear() { held_.reset(); }
  bool empty() const { return !held_; }
  // True while the payload is younger than 60 s (whole seconds, saturating);
  // an older payload is dropped.
  bool valid(Instant now);
  // The payload when still valid (the buffer is empty afterwards).
  std::optional<Payload> take(Instant now);
  const Payload* peek() const { return held_ ? &held_->payload : nullptr; }

 private:
  struct Held {
    Payload payload;
    Instant armed;
  };
  std::optional<Held> held_;
};

}  // namespace orvane_core::retry
