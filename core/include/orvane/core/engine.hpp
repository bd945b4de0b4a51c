#pragma once
// The dictation engine: everything one dictation needs between the hotkey
// press and the finished text. One per process, created and used on the
// runtime thread only; it has no locks of its own.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvane/core/byo.hpp>
#include <orvane/core/byo_stt.hpp>
#include <orvane/core/capture.hpp>
#include <orvane/core/core_error.hpp>
#include <orvane/core/diag.hpp>
#include <orvane/core/dictionary.hpp>
#include <orvane/core/history.hpp>
#include <orvane/core/llm.hpp>
#include <orvane/core/retry.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/core/stt.hpp>
#include <orvane/core/vad.hpp>

namespace orvane_core {

struct CoreConfig {
  settings::Settings settings;
  std::filesystem::path data_dir;
  std::filesystem::path model_path;
  std::int32_t stt_threads = 4;
};

// Where a step of the work runs.
enum class Routing : std::uint8_t { RulesOnly, LocalModel, LocalEndpoint, ExternalEndpoint };
std::string_view to_string(Routing r);

// The voice-activity check as the engine uses it; `vad::Vad` in production.
class VoiceDetector {
 public:
  virtual ~VoiceDetector() = default;
  virtual std::expected<vad::Verdict, std::string> verdict(std::span<const float> pcm) = 0;
  // The same verdict on samples given while the recording grows (see `vad::Vad::feed`). A
  // detector that cannot do it refuses `restart`, and the engine asks `verdict` at the end.
  virtual bool restart() { return false; }
  virtual std::expected<void, std::string> feed(std::span<const float>) {
    return std::unexpected("this detector takes whole recordings only");
  }
  virtual std::expected<vad::Verdict, std::string> finish(std::span<const float>) {
    return std::unexpected("this detector takes whole recordings only");
  }
};

class VoiceStream;

// What the engine is built from. `Core::create` uses the real ones; tests pass
// a fake recogniser, an audio host, a detector and clocks.
struct CoreBackends {
  std::function<std::expected<std::unique_ptr<stt::Recogniser>, CoreError>(const std::filesystem::path&)>
      load_stt;
  std::shared_ptr<audio::AudioHost> audio_host;
  std::function<std::expected<std::unique_ptr<VoiceDetector>, std::string>(const std::filesystem::path&)>
      open_vad;
  std::function<retry::Instant()> monotonic;
  std::function<std::uint64_t()> unix_secs;
  diag::Diag::Clock log_clock;  // empty: the system clock
  std::function<std::expected<llm::LlamaServer, CoreError>(const llm::LlmPaths&, std::int32_t, std::uint32_t,
                                                           std::uint64_t, std::string)>
      spawn_server;
  // Waits out a short Retry-After of the speech endpoint (empty: the thread sleeps).
  std::function<void(std::chrono::milliseconds)> sleep;

  static CoreBackends real();
};

class Core {
 public:
  // Loads the speech model, opens capture, dictionary, history and the detector.
  static std::expected<Core, CoreError> create(CoreConfig config);
  static std::expected<Core, CoreError> create(CoreConfig config, CoreBackends backends);

  Core(Core&&) noexcept = default;
  Core& operator=(Core&&) noexcept = default;

  // The current settings; replaced by apply_settings. Read by the runtime.
  settings::Settings settings;
  // The user-endpoint repairer, when installed. Read by the runtime.
  std::optional<byo::ByoRepair> byo_cleanup;

  // --- one dictation, in this order ---
  // The language code of the next dictation (none: the primary language).
  void set_active_language(std::optional<std::string> code);
  // The code last given to set_active_language (none: the primary language).
  const std::optional<std::string>& active_language() const { return language_override_; }
  // Refuses before recording: a non-English language on an English-only model.
  std::expected<void, CoreError> press_refusal() const;
  std::expected<void, CoreError> start_capture();
  std::expected<void, CoreError> stop_capture();
  // Whether a finished text is kept in the history.
  enum class Record { InHistory, Nowhere };
  // The finished text, or why nothing is inserted.
  std::expected<std::string, CoreError> run_pipeline(Record record = Record::InHistory);
  // The level meter, 0.0 to 1.0, for the pill's bars.
  float input_level() const;
  // Where the next dictation's recognition runs: the user's speech endpoint when
  // it is installed and switched on, else the on-device model.
  Routing stt_routing() const;
  bool stt_is_multilingual() const;

  // --- retry ---
  bool retry_armed();
  void clear_retry();
  void keep_text_for_retry(std::string text);

  // --- history ---
  // Removes the last dictation from the history when it did not reach the user.
  bool forget_last_dictation();
  void reload_history();

  // --- configuration changes ---
  void apply_dictionary(dictionary::Dictionary dictionary);
  // True when the change needs a new engine (model or thread count).
  bool apply_settings(settings::Settings next);
  std::expected<void, CoreError> set_byo_cleanup(std::optional<byo::Endpoint> endpoint);
  // Installs the user's speech endpoint (absent clears it); used while `byo.stt` is on.
  void set_byo_stt(std::optional<byo::Endpoint> endpoint);
  const std::optional<byo::SpeechEndpoint>& byo_stt() const { return byo_stt_; }
  // The pill notice of a dictation the endpoint failed and this device recognised, given once.
  std::optional<std::string> take_stt_notice() { return std::exchange(stt_notice_, std::nullopt); }
  // Starts the local cleanup server; false when its files are missing.
  std::expected<bool, CoreError> enable_local_llm(const llm::LlmPaths& paths, std::uint32_t ctx_size,
                                                  std::uint64_t timeout_ms);
  bool local_llm_running() const { return local_llm_.has_value(); }
  // Notices a local server that ended after it was ready: reaps it, logs how it
  // ended and leaves a notice; the next dictation that needs it starts it again,
  // at most three starts a minute, after which cleanup stays rules-only (with a
  // notice) until the settings change. Call it at every wake-up.
  void watch_local_llm();
  // The pill notice about the local server, given once.
  std::optional<std::string> take_local_llm_notice() {
    return std::exchange(local_llm_notice_, std::nullopt);
  }

  // --- measurements kept in the settings ---
  std::expected<void, CoreError> record_gpu_status(const stt::GpuStatus& status);
  std::expected<void, CoreError> record_cpu_benchmark(std::uint64_t ms);

  // Plain transcription in English for the CPU benchmark: no checks, no cleanup.
  std::expected<std::string, CoreError> dev_transcribe_pcm(std::span<const float> samples,
                                                           std::uint16_t channels, std::uint32_t sample_rate);
  // Appends one line to the diagnostic log.
  void diag_line(std::string_view text) const;

  const dictionary::Dictionary& dictionary() const { return dictionary_; }
  const history::History& history() const { return history_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::optional<std::string>& vad_error() const { return vad_error_; }

 private:
  Core(CoreConfig&& config, CoreBackends&& backends, diag::Diag&& diag,
       std::unique_ptr<stt::Recogniser>&& stt, audio::CaptureEngine&& capture);

  std::string active_code() const;
  std::expected<std::string, CoreError> take_retry_or(CoreError fallback, Record record);
  void arm_audio_retry(const std::vector<float>& pcm, const CoreError& error);
  CoreError quiet_capture_or(std::span<const float> pcm, CoreError fallback) const;
  std::string repair_prompt() const;
  // Recognition where stt_routing says, falling back to the device when the endpoint fails.
  std::expected<stt::Measured, CoreError> recognise(std::span<const float> pcm, const std::string& code,
                                                    std::optional<std::string_view> prompt);

  std::filesystem::path data_dir_;
  std::filesystem::path model_path_;
  std::int32_t stt_threads_ = 4;
  CoreBackends backends_;
  diag::Diag diag_;
  std::unique_ptr<stt::Recogniser> stt_;
  audio::CaptureEngine capture_;
  std::shared_ptr<VoiceDetector> vad_;  // shared with the stream that feeds it during a recording
  std::optional<std::string> vad_error_;
  dictionary::Dictionary dictionary_;
  history::History history_;
  retry::Buffer retry_;
  std::optional<std::vector<float>> captured_;
  std::optional<std::pair<std::uint16_t, std::uint32_t>> replay_format_;
  bool replaying_ = false;
  std::optional<std::string> language_override_;
  std::optional<std::string> last_text_;
  std::optional<llm::LlamaServer> local_llm_;
  // Feeds vad_ from the press to the release; shared only so this header needs its name alone.
  std::shared_ptr<VoiceStream> voice_stream_;
  // What the local server was started with, for a new start after it died.
  struct LocalLlmStart {
    llm::LlmPaths paths;
    std::uint32_t ctx_size = 0;
    std::uint64_t timeout_ms = 0;
  };
  std::optional<LocalLlmStart> local_llm_start_;
  std::deque<retry::Instant> local_llm_starts_;  // of the last minute
  bool local_llm_lost_ = false;                  // died after it was ready
  bool local_llm_given_up_ = false;              // too many starts: none until the settings change
  std::optional<std::string> local_llm_notice_;
  std::optional<byo::SpeechEndpoint> byo_stt_;
  std::optional<std::string> stt_notice_;
  // Starts the local server again when it died and a dictation needs it.
  void restart_local_llm();
  std::expected<llm::LlamaServer, CoreError> start_local_llm(const LocalLlmStart& start);
};

// Level figures of a recording, in dBFS with a floor of -120.
struct Levels {
  float peak_db = -120.0f;
  float rms_db = -120.0f;
  bool exact_zeros = true;
  std::size_t live_chunks = 0;
};
Levels measure_levels(std::span<const float> pcm);

}  // namespace orvane_core
