#include "linux/media_auth.hpp"

#include <mutex>

namespace orvane_macshell::linux_desktop {

namespace {

constexpr int kDenied = 2;
constexpr int kAuthorised = 3;

// The audio library's stream set-up is not thread-safe; the probes at least never overlap.
std::mutex g_probe;

}  // namespace

InputDeviceAuth::InputDeviceAuth(std::shared_ptr<orvane_core::audio::AudioHost> host)
    : host_(std::move(host)) {}

std::optional<int> InputDeviceAuth::microphone_status() {
  std::lock_guard lock(g_probe);
  auto device = host_ ? host_->default_input_device() : nullptr;
  if (!device) return kDenied;
  auto config = device->default_input_config();
  if (!config) return kDenied;
  auto stream = device->build_input_stream(
      config->config, [](std::span<const float>) {}, [](std::string_view) {});
  return stream ? kAuthorised : kDenied;
}

bool InputDeviceAuth::request_microphone() { return false; }

}  // namespace orvane_macshell::linux_desktop
