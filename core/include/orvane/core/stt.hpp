#pragma once
// On-device speech recognition over whisper.cpp. A loaded model is shared and
// never changed by a transcription: each run makes and frees its own state.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/core/core_error.hpp>

struct whisper_context;

namespace orvane_core::stt {

// What the speech library said about graphics acceleration.
struct GpuStatus {
  enum class Kind { Unknown, NoGpu, Backend };
  Kind kind = Kind::Unknown;
  std::string backend;  // the back end's name for Kind::Backend
  bool operator==(const GpuStatus&) const = default;
};

// The process-wide GPU status (Unknown at start). Any thread.
GpuStatus gpu_status();
void set_gpu_status(GpuStatus status);

// The thread count handed to whisper.cpp: `requested` clamped to 1..512, since the
// library aborts on a count below 1 and a huge one only costs memory.
std::int32_t usable_threads(std::int32_t requested);

struct Measured {
  std::string text;
  float min_no_speech = 0.0f;  // smallest no-speech probability of the segments
  float max_no_speech = 0.0f;  // largest
};

// What the engine needs of a recogniser; the engine's tests give it a fake.
class Recogniser {
 public:
  virtual ~Recogniser() = default;
  // 16 kHz mono samples to text in `language` ("en", ...), biased by `prompt`.
  virtual std::expected<Measured, CoreError> transcribe_measured(std::span<const float> pcm,
                                                                 std::int32_t threads,
                                                                 std::string_view language,
                                                                 std::optional<std::string_view> prompt) = 0;
  // True when the model handles languages other than English.
  virtual bool is_multilingual() const = 0;
};

class WhisperStt : public Recogniser {
 public:
  // Loads a model file (CPU only). Installs the log hook on first use.
  static std::expected<WhisperStt, CoreError> load(const std::filesystem::path& model);

  std::expected<Measured, CoreError> transcribe_measured(std::span<const float> pcm, std::int32_t threads,
                                                         std::string_view language,
                                                         std::optional<std::string_view> prompt) override;
  // The text alone.
  std::expected<std::string, CoreError> transcribe(std::span<const float> pcm, std::int32_t threads,
                                                   std::string_view language,
                                                   std::optional<std::string_view> prompt);
  bool is_multilingual() const override;

 private:
  std::shared_ptr<whisper_context> ctx_;
};

// Joins segment texts: all raw bytes when every segment gave valid UTF-8 together,
// else only the segments that decode alone. `segments` is the count for the error.
std::expected<std::string, CoreError> join_segment_texts(std::span<const std::optional<std::string>> texts);

// What a library log line says about the GPU during a load, if anything.
std::optional<GpuStatus> gpu_status_from_log(std::string_view line);

}  // namespace orvane_core::stt
