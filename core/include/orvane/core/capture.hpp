#pragma once
// Microphone capture: the device is opened once at start-up; a press only plays
// the existing stream. With instant capture the stream keeps running and fills
// a half-second pre-roll that is put in front of the next recording.
//
// Runtime thread: create, start, stop, set_instant_capture. The audio thread
// shares only the atomics and the two mutex-guarded buffers below, and never
// allocates: the pre-roll is a fixed ring and the recording buffer is reserved
// for the longest recording when it starts.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <orvane/core/audio_input.hpp>
#include <orvane/core/core_error.hpp>

namespace orvane_core::audio {

// A first-in first-out ring that keeps the newest samples up to its capacity.
// Its storage is allocated once, so pushing from the audio thread never allocates.
class PreRoll {
 public:
  // Half a second of interleaved samples, rounded down to whole frames.
  static std::size_t capacity_for(std::uint32_t sample_rate, std::uint16_t channels);
  explicit PreRoll(std::size_t capacity) : ring_(capacity) {}
  void push(std::span<const float> samples);
  // All samples, oldest first; the ring is empty afterwards.
  std::vector<float> take();
  // Appends all samples, oldest first, to `out`; the ring is empty afterwards.
  void drain_into(std::vector<float>& out);
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return ring_.size(); }

 private:
  std::vector<float> ring_;
  std::size_t head_ = 0;  // index of the oldest sample
  std::size_t size_ = 0;
};

// The new level meter value for a block: rises at once, decays smoothly.
float next_level(float old_level, std::span<const float> block);

// The longest recording kept, besides a pre-roll in front; samples past it are
// dropped and `clipped` tells.
inline constexpr std::uint32_t kMaxRecordingSeconds = 300;

class CaptureEngine {
 public:
  // Opens the default input device of `host` and primes its stream.
  static std::expected<CaptureEngine, CoreError> create(std::shared_ptr<AudioHost> host);
  static std::expected<CaptureEngine, CoreError> create() { return create(default_host()); }

  CaptureEngine(CaptureEngine&&) noexcept;
  CaptureEngine& operator=(CaptureEngine&&) noexcept;
  ~CaptureEngine();

  std::expected<void, CoreError> start();
  // The recording, interleaved, in the capture format.
  std::expected<std::vector<float>, CoreError> stop();
  std::expected<void, CoreError> set_instant_capture(bool on);

  // Reads the recording while it grows: appends its samples from index `from` up to a
  // multiple of `granule` to `out` and returns that end (`from` when there is nothing new).
  // Usable from any thread; it holds the engine's shared buffer, not the engine.
  using Reader = std::function<std::size_t(std::size_t from, std::size_t granule, std::vector<float>& out)>;
  Reader reader() const;

  float level() const;
  std::uint32_t sample_rate() const { return sample_rate_; }
  std::uint16_t channels() const { return channels_; }
  bool instant() const;
  bool recording() const;
  // True when the last recording reached kMaxRecordingSeconds and lost its end.
  bool clipped() const;

 private:
  struct Shared;
  struct StreamSlot;
  CaptureEngine() = default;
  std::expected<void, CoreError> run(std::string_view label);
  std::expected<void, CoreError> hold(std::string_view label);

  std::shared_ptr<AudioHost> host_;
  std::shared_ptr<InputDevice> device_;
  StreamConfig config_;
  std::uint32_t sample_rate_ = 0;
  std::uint16_t channels_ = 0;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<StreamSlot> stream_;
};

// Interleaved float samples at any rate to 16 kHz mono; empty for a rate of 0. Pure.
std::vector<float> to_whisper_pcm(std::span<const float> samples, std::uint16_t channels,
                                  std::uint32_t sample_rate);

}  // namespace orvane_core::audio
