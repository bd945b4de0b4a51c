#pragma once
// The microphone as this desktop grants it: nobody asks, so it counts as authorised exactly
// when the default input device opens as a stream, and as denied otherwise.

#include <memory>

#include "orvane/core/audio_input.hpp"
#include "orvane/macshell/platform/media_auth.hpp"

namespace orvane_macshell::linux_desktop {

class InputDeviceAuth final : public platform::MediaAuth {
 public:
  explicit InputDeviceAuth(std::shared_ptr<orvane_core::audio::AudioHost> host);

  // 3 (authorised) when the default input opens, else 2 (denied); never "not determined".
  std::optional<int> microphone_status() override;
  // There is nothing to ask on this desktop: false.
  bool request_microphone() override;

 private:
  std::shared_ptr<orvane_core::audio::AudioHost> host_;
};

}  // namespace orvane_macshell::linux_desktop
