#pragma once
// The audio input library as the capture engine sees it: the default input
// device, its default configuration, and a float input stream that plays and
// pauses. PortAudio stands behind it here; tests use FakeHost.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_core::audio {

// Samples per second of the mono audio the recogniser and the voice detector
// take, whisper.cpp's own rate (stt.cpp checks they agree). Every recording is
// brought to it before it is measured or recognised.
inline constexpr std::uint32_t kSpeechSampleRate = 16000;

struct StreamConfig {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = kSpeechSampleRate;
};

struct InputConfig {
  StreamConfig config;
  std::string sample_format;  // the library's name: "f32", "i16", ...
};

// Called on the library's own thread with each block of interleaved samples.
using DataCallback = std::function<void(std::span<const float>)>;
// Called with a stream problem the caller could not be told of otherwise: the
// library's status flags (on its thread, with a static text) or a failing close.
using ErrorCallback = std::function<void(std::string_view)>;

class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual std::expected<void, std::string> play() = 0;
  virtual std::expected<void, std::string> pause() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual std::expected<InputConfig, std::string> default_input_config() = 0;
  // A stream of 32-bit float samples with no time limit.
  virtual std::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(
      const StreamConfig& config, DataCallback data, ErrorCallback error) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The default input device of the default host, or nullptr.
  virtual std::shared_ptr<InputDevice> default_input_device() = 0;
};

// Reports each status flag of a block that the block before (`last`, updated)
// did not have, as a fixed text through `report`. Allocates nothing.
void report_status_flags(unsigned long flags, unsigned long& last, const ErrorCallback& report);

// The real host (PortAudio), initialised once per process.
std::shared_ptr<AudioHost> default_host();

// A host for tests: a configurable device whose stream delivers the blocks the
// test hands to `deliver`, on the calling thread, while it plays.
class FakeHost : public AudioHost {
 public:
  struct Controls {
    bool has_device = true;
    InputConfig config{{1, kSpeechSampleRate}, "f32"};
    std::string config_error;  // non-empty: default_input_config fails with it
    std::string build_error;
    std::string play_error;
    std::string pause_error;
  };

  FakeHost();
  explicit FakeHost(Controls controls);
  std::shared_ptr<InputDevice> default_input_device() override;

  // Hands one block to the stream's data callback when it plays; returns whether it did.
  bool deliver(std::span<const float> block);
  // Reports a stream error through the error callback.
  void fail_stream(const std::string& text);
  bool playing() const;
  int streams_built() const;
  Controls& controls();

  struct State;  // shared with the fake device and stream

 private:
  std::shared_ptr<State> state_;
};

}  // namespace orvane_core::audio
