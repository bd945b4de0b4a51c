#pragma once
// MediaAuth: microphone authorisation.

#include <optional>

namespace orvane_macshell::platform {

class MediaAuth {
 public:
  virtual ~MediaAuth() = default;
  // authorizationStatusForMediaType: audio (0 not determined, 1 restricted, 2 denied,
  // 3 authorized); absent when the capture class is missing.
  virtual std::optional<int> microphone_status() = 0;
  // requestAccessForMediaType: audio; returns at once. False when the class is missing.
  virtual bool request_microphone() = 0;
};

}  // namespace orvane_macshell::platform
