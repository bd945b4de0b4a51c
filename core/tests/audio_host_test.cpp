// The real microphone host, on whatever sound configuration this machine has.

#include <orvane/core/audio_input.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The sound-system plugins mapped into this process now.
std::string mapped_sound_plugins() {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line))
    if (line.find("libasound_module_") != std::string::npos) found += line.substr(line.rfind(' ') + 1) + "\n";
  return found;
}

}  // namespace

TEST(AudioHost, ListingTheDevicesLeavesNoSoundPluginLoaded) {
  // Each plugin the configuration names is loaded to list the devices (one brings a whole
  // codec library); an idle tray must not keep them.
  const auto host = orvane_core::audio::default_host();
  ASSERT_NE(host, nullptr);
  (void)host->default_input_device();
  EXPECT_EQ(mapped_sound_plugins(), "");
}
