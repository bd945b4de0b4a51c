#pragma once
// On-device speech recognition over whisper.cpp. A loaded model is shared and
// never changed by a transcription: each run makes and frees its own state.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/core/core_error.hpp>

struct whisper_context;
struct whisper_state;
struct whisper_full_params;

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
  // Starts building the decoding state of the next transcription off this
  // thread, with `threads` as it will decode, so that it is ready when the
  // recording ends. Idempotent.
  virtual void prepare(std::int32_t /*threads*/) {}
  // Frees a state made by prepare that no transcription used (waits for it).
  virtual void discard_prepared() {}
};

// The engine's decoding parameters for one transcription. `prompt` may be null;
// both strings must outlive the transcription.
whisper_full_params decode_params(std::int32_t threads, const char* language, const char* prompt);

class WhisperStt : public Recogniser {
 public:
  // Changes the decoding parameters after decode_params (benchmarks cap the work).
  using Adjust = std::function<void(whisper_full_params&)>;

  // Loads a model file (CPU only). Installs the log hook on first use.
  static std::expected<WhisperStt, CoreError> load(const std::filesystem::path& model, Adjust adjust = {});

  WhisperStt(WhisperStt&&) noexcept = default;
  WhisperStt& operator=(WhisperStt&& other) noexcept;
  ~WhisperStt() override;

  std::expected<Measured, CoreError> transcribe_measured(std::span<const float> pcm, std::int32_t threads,
                                                         std::string_view language,
                                                         std::optional<std::string_view> prompt) override;
  // The text alone.
  std::expected<std::string, CoreError> transcribe(std::span<const float> pcm, std::int32_t threads,
                                                   std::string_view language,
                                                   std::optional<std::string_view> prompt);
  bool is_multilingual() const override;
  // The next transcription's state is built on a worker, which then decodes a
  // second of silence on it so that its buffers are allocated and touched before
  // the release (while worth_warming_up says so of the last holds); the one after
  // it builds its own again. A transcription stops the silent decode at its next
  // stage and waits for it. A used state is freed on a worker too, after the text
  // is back.
  void prepare(std::int32_t threads) override;
  void discard_prepared() override;

 private:
  WhisperStt() = default;
  whisper_state* take_state();
  void stop_warm_up();
  void retire(whisper_state* state);
  void wait_retired();

  std::shared_ptr<whisper_context> ctx_;
  Adjust adjust_;
  std::future<whisper_state*> prepared_;             // valid while a prepared state is pending
  std::shared_ptr<std::atomic<bool>> stop_warm_up_;  // set to end the pending state's silent decode
  // How long the last silent decode took, state build included, in ms; below 0: none yet.
  std::shared_ptr<std::atomic<double>> warm_up_ms_ = std::make_shared<std::atomic<double>>(-1.0);
  std::vector<double> holds_ms_;  // from prepare to the transcription, the last few, oldest first
  std::chrono::steady_clock::time_point prepared_at_;
  std::future<void> retired_;  // valid while a used state is being freed
};

// Whether a press should decode silence on its new state: when nothing is known
// yet, or when the recent holds (ms, any order) usually outlast the last such
// decode (ms), since a release during it waits for the rest of its encoder pass.
bool worth_warming_up(std::span<const double> recent_holds_ms, std::optional<double> last_warm_up_ms);

// Joins segment texts: all raw bytes when every segment gave valid UTF-8 together,
// else only the segments that decode alone. `segments` is the count for the error.
std::expected<std::string, CoreError> join_segment_texts(std::span<const std::optional<std::string>> texts);

// What a library log line says about the GPU during a load, if anything.
std::optional<GpuStatus> gpu_status_from_log(std::string_view line);

}  // namespace orvane_core::stt
