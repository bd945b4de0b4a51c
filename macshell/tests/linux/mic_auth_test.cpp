// The microphone counts as granted only when the default input really opens.
#include <gtest/gtest.h>

#include "linux/media_auth.hpp"
#include "linux/services.hpp"
#include "orvane/macshell/permissions.hpp"

namespace {

using orvane_core::audio::FakeHost;
using orvane_macshell::linux_desktop::InputDeviceAuth;

// Builds a simulated platform whose media_auth is an InputDeviceAuth over a FakeHost with the
// given controls, and returns the word that permissions::microphone reports for it.
std::string word_with(FakeHost::Controls controls) {
  auto sim = orvane_macshell::sim::make(false);
  auto s = orvane_test::services_of(*sim);
  s.media_auth = std::make_shared<InputDeviceAuth>(std::make_shared<FakeHost>(controls));
  return orvane_macshell::permissions::microphone(*std::make_shared<orvane_macshell::platform::Platform>(s));
}

// Default controls open the input and give "granted"; each single failure (no device, a
// configuration error, a build error) turns it into "denied".
TEST(MicrophoneAuth, GrantedOnlyWhenTheDefaultInputOpens) {
  FakeHost::Controls ok;
  EXPECT_EQ(word_with(ok), "granted");
  FakeHost::Controls none;
  none.has_device = false;
  EXPECT_EQ(word_with(none), "denied");
  FakeHost::Controls no_config;
  no_config.config_error = "the device has no input channels";
  EXPECT_EQ(word_with(no_config), "denied");
  FakeHost::Controls busy;
  busy.build_error = "Device unavailable";
  EXPECT_EQ(word_with(busy), "denied");
}

// The check never shows a prompt, so a request reports false.
TEST(MicrophoneAuth, ThereIsNoPromptToRequest) {
  InputDeviceAuth auth(std::make_shared<FakeHost>());
  EXPECT_FALSE(auth.request_microphone());
}

}  // namespace
