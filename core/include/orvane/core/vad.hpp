#pragma once
// Voice-activity detection with the embedded Silero model, so a muted or idle
// microphone is refused before it reaches the speech model.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct whisper_vad_context;

namespace orvane_core::vad {

inline constexpr std::uint64_t kModelBytes = 885098;
inline constexpr const char* kModelFile = "ggml-silero-v6.2.0.bin";

struct Verdict {
  float max_prob = 0.0f;      // highest speech probability of any frame
  std::int32_t segments = 0;  // speech segments
  float speech_ms = 0.0f;     // their total length
  float took_ms = 0.0f;       // how long detection took
  bool speech = false;        // at least one segment
  // The speech segments, start and end in hundredths of a second: what a trim would keep.
  std::vector<std::pair<float, float>> spans;
};

// Samples per detector frame (one probability each) of the embedded model.
inline constexpr std::size_t kFrameSamples = 512;

// Writes the embedded model to "{data_dir}/vad/ggml-silero-v6.2.0.bin" (0600,
// through "ggml-silero-v6.2.0.partial", which never outlives a failure) unless a
// file with exactly the embedded content is there; returns its path or the I/O error's text.
std::expected<std::filesystem::path, std::string> stage_model(const std::filesystem::path& data_dir);

class Vad {
 public:
  // Stages and loads the model; the error is a plain text for the log.
  static std::expected<Vad, std::string> open(const std::filesystem::path& data_dir);
  // The verdict on 16 kHz mono samples.
  std::expected<Verdict, std::string> verdict(std::span<const float> pcm);

  // The same verdict fed piece by piece while the recording grows, so that its end pays
  // only for the last frames: restart, feed any number of times, finish with the rest.
  void restart();
  std::expected<void, std::string> feed(std::span<const float> pcm);
  // `took_ms` counts this call alone.
  std::expected<Verdict, std::string> finish(std::span<const float> rest);

 private:
  std::expected<void, std::string> run_frames(std::span<const float> pcm);

  std::shared_ptr<whisper_vad_context> ctx_;
  std::vector<float> probs_;    // of the frames fed since restart
  std::vector<float> pending_;  // samples short of a whole frame
};

// The speech segments of frame probabilities with the detector's parameters, in hundredths
// of a second; the library's own rule, for probabilities gathered over several calls.
std::vector<std::pair<float, float>> speech_spans(std::span<const float> probs);

// Sum of segment lengths in ms from start/end pairs in hundredths of a second.
float speech_ms_of(std::span<const std::pair<float, float>> segments);

}  // namespace orvane_core::vad
