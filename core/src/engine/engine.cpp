/*
 * Builds and runs the Core that turns recorded speech into text. create loads the recogniser and
 * opens audio capture, and fails as a whole if either fails. It then loads the dictionary, history
 * and voice detector one by one, and for each one logs the outcome and carries on without it if it
 * failed. CoreBackends bundles the model loader, audio host, detector opener, clocks and server
 * spawner; real() wires the production ones and the two-argument create accepts any other set. The
 * other methods start and stop capture, arm and clear the retry, edit history and settings, and
 * write single settings fields to disk. start_capture and stop_capture leave captured_ and
 * voice_stream_ for run_pipeline to consume.
 */
#include <orvane/core/engine.hpp>

#include "voice_stream.hpp"

#include <orvane/core/cleanup.hpp>
#include <orvane/core/rules.hpp>
#include <orvane/core/unicode.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane_core {
namespace {

// Wraps vad::Vad behind the VoiceDetector interface; restart reports true on every call.
class WhisperVad final : public VoiceDetector {
 public:
  explicit WhisperVad(vad::Vad v) : vad_(std::move(v)) {}
  std::expected<vad::Verdict, std::string> verdict(std::span<const float> pcm) override {
    return vad_.verdict(pcm);
  }
  bool restart() override {
    vad_.restart();
    return true;
  }
  std::expected<void, std::string> feed(std::span<const float> pcm) override { return vad_.feed(pcm); }
  std::expected<vad::Verdict, std::string> finish(std::span<const float> rest) override {
    return vad_.finish(rest);
  }

 private:
  vad::Vad vad_;
};

// Only the sanitized file name is logged, so the directories of the model path never reach the
// diagnostics.
std::string file_name_text(const std::filesystem::path& p) {
  return unicode::sanitize(p.filename().string());
}

std::string bool_text(bool b) { return b ? "true" : "false"; }

}  // namespace

// These are the names used in log lines; a value outside the enum gives an empty string.
std::string_view to_string(Routing r) {
  switch (r) {
    case Routing::RulesOnly: return "RulesOnly";
    case Routing::LocalModel: return "LocalModel";
    case Routing::LocalEndpoint: return "LocalEndpoint";
    case Routing::ExternalEndpoint: return "ExternalEndpoint";
  }
  return "";
}

// load_stt and open_vad wrap the concrete types in the owning pointers Core stores. log_clock is
// left unset here, so create builds the log with Diag's own default clock.
CoreBackends CoreBackends::real() {
  CoreBackends b;
  b.load_stt =
      [](const std::filesystem::path& model) -> std::expected<std::unique_ptr<stt::Recogniser>, CoreError> {
    auto s = stt::WhisperStt::load(model);
    if (!s) return std::unexpected(s.error());
    return std::make_unique<stt::WhisperStt>(std::move(*s));
  };
  b.audio_host = audio::default_host();
  b.open_vad = [](const std::filesystem::path& data_dir)
      -> std::expected<std::unique_ptr<VoiceDetector>, std::string> {
    auto v = vad::Vad::open(data_dir);
    if (!v) return std::unexpected(v.error());
    return std::make_unique<WhisperVad>(std::move(*v));
  };
  b.monotonic = [] { return std::chrono::steady_clock::now(); };
  b.unix_secs = [] { return history::now_unix_secs(); };
  b.spawn_server = [](const llm::LlmPaths& paths, std::int32_t threads, std::uint32_t ctx,
                      std::uint64_t timeout, std::string prompt) {
    return llm::LlamaServer::spawn(paths, threads, ctx, timeout, std::move(prompt));
  };
  return b;
}

// An empty span returns a default-constructed Levels. Otherwise every sample feeds the peak and
// the sum of squares, and a 160-sample chunk counts as live if any sample in it is non-zero; for
// example, 16000 samples whose first 8000 are zero give 50 live chunks.
Levels measure_levels(std::span<const float> pcm) {
  Levels l;
  if (pcm.empty()) return l;
  float peak = 0.0f;
  double squares = 0.0;
  std::size_t live = 0;
  // Chunk by chunk of 10 ms, so no sample pays for a division.
  for (std::size_t start = 0; start < pcm.size(); start += 160) {
    const std::size_t end = std::min(start + 160, pcm.size());
    bool chunk_live = false;
    for (std::size_t i = start; i < end; ++i) {
      const float s = pcm[i];
      const float a = std::fabs(s);
      if (a > peak) peak = a;
      squares += static_cast<double>(s) * static_cast<double>(s);
      // Any non-zero value counts, however faint, so live_chunks measures whether the device
      // delivers data, not loudness.
      if (s != 0.0f) chunk_live = true;
    }
    if (chunk_live) {
      l.exact_zeros = false;
      ++live;
    }
  }
  // Values are floored at -120 dBFS; the !(d > -120) test also catches the -inf of log10(0) and
  // NaN. For example, a peak of 1.0 gives 0 dB and a peak of 0.01 gives -40 dB.
  const auto db = [](float v) {
    const float d = 20.0f * std::log10(v);
    return (v <= 0.0f || !(d > -120.0f)) ? -120.0f : d;
  };
  // The mean is taken over all samples, including those in silent chunks.
  const double rms = std::sqrt(squares / static_cast<double>(pcm.size()));
  l.peak_db = peak == 0.0f ? -120.0f : db(peak);
  l.rms_db = rms <= 0x1p-150 ? -120.0f : db(static_cast<float>(rms));
  l.live_chunks = live;
  return l;
}

// The one-argument form uses the real backends.
std::expected<Core, CoreError> Core::create(CoreConfig config) {
  return create(std::move(config), CoreBackends::real());
}

// The constructor only moves the parts in, and passes the requested thread count through
// stt::usable_threads.
Core::Core(CoreConfig&& config, CoreBackends&& backends, diag::Diag&& diag,
           std::unique_ptr<stt::Recogniser>&& stt, audio::CaptureEngine&& capture)
    : settings(std::move(config.settings)),
      data_dir_(std::move(config.data_dir)),
      model_path_(std::move(config.model_path)),
      stt_threads_(stt::usable_threads(config.stt_threads)),
      backends_(std::move(backends)),
      diag_(std::move(diag)),
      stt_(std::move(stt)),
      capture_(std::move(capture)) {}

// Diag is created first so that every later step can log. The recogniser and capture are the only
// steps whose failure fails create.
std::expected<Core, CoreError> Core::create(CoreConfig config, CoreBackends backends) {
  diag::Diag diag = backends.log_clock ? diag::Diag::create(config.data_dir, backends.log_clock)
                                       : diag::Diag::create(config.data_dir);
  auto stt = backends.load_stt(config.model_path);
  if (!stt) return std::unexpected(stt.error());
  auto capture = audio::CaptureEngine::create(backends.audio_host);
  if (!capture) return std::unexpected(capture.error());
  Core core(std::move(config), std::move(backends), std::move(diag), std::move(*stt), std::move(*capture));

  // A failure to arm instant capture is logged and does not stop startup.
  if (core.settings.instant_capture) {
    if (auto r = core.capture_.set_instant_capture(true); r)
      core.diag_.line("audio: instant capture=true (A6.3a pre-roll armed)");
    else
      core.diag_.line(fmt::format("audio: instant capture FAILED to arm ({})", r.error().display()));
  }

  // load_or_init gives the dictionary plus a flag that is logged as seeded; if loading fails,
  // dictionary_ keeps its default value.
  if (auto d = dictionary::Dictionary::load_or_init(core.data_dir_); d) {
    core.dictionary_ = std::move(d->first);
    core.diag_.line(fmt::format("dictionary: entries={} seeded={}", core.dictionary_.entries.size(),
                                bool_text(d->second)));
  } else {
    core.diag_.line(fmt::format("dictionary: unreadable, using empty ({})", d.error().display()));
  }

  core.diag_.line(fmt::format("core up: model={} threads={} device={}Hz x{}ch cleanup={}",
                              file_name_text(core.model_path_), core.stt_threads_,
                              core.capture_.sample_rate(), core.capture_.channels(),
                              settings::to_string(core.settings.cleanup.level)));

  // Only a warning here; the actual refusal of non-English dictation happens in press_refusal and
  // run_pipeline.
  const std::string_view primary = language::code(core.settings.primary_language);
  if (primary != "en" && !core.stt_->is_multilingual())
    core.diag_.line(fmt::format(
        "stt: WARNING configured language '{}' needs a multilingual model, but the loaded model is English-only; "
        "non-English dictation will be mistranscribed until a multilingual model is installed",
        primary));

  core.history_ = history::History::load(core.data_dir_, core.settings.history_enabled);
  core.diag_.line(fmt::format(
      "history: enabled={} entries={}{}", bool_text(core.history_.enabled), core.history_.items.size(),
      core.history_.note ? fmt::format(" note={}", *core.history_.note) : std::string()));

  // If the detector fails to open, vad_ stays empty and vad_error_ keeps the reason, which
  // run_pipeline later puts into its capture log line.
  if (auto v = core.backends_.open_vad(core.data_dir_); v) {
    core.vad_ = std::move(*v);
    core.diag_.line(fmt::format("vad: loaded silero {} ({} bytes) threshold={} min_speech_ms={}",
                                vad::kModelFile, vad::kModelBytes, 0.5, 250));
  } else {
    core.vad_error_ = v.error();
    core.diag_.line(fmt::format("vad: UNAVAILABLE, {}", v.error()));
  }
  return core;
}

// A language set through set_active_language wins over the configured primary language.
std::string Core::active_code() const {
  return language_override_ ? *language_override_ : std::string(language::code(settings.primary_language));
}

void Core::set_active_language(std::optional<std::string> code) { language_override_ = std::move(code); }

// The press is refused only when routing is the local model, that model is English-only, and the
// active code maps to a known language other than English; a code that does not map to a language
// is let through.
std::expected<void, CoreError> Core::press_refusal() const {
  // The user's endpoint decides for itself which languages it knows.
  if (stt_is_multilingual() || stt_routing() != Routing::LocalModel) return {};
  const auto lang = language::from_code(active_code());
  if (lang && *lang != Language::English) return std::unexpected(CoreError::needs_multilingual_model(*lang));
  return {};
}

// The previous recording, its replay format and its stream are cleared first, so a failed start
// leaves nothing stale for run_pipeline.
std::expected<void, CoreError> Core::start_capture() {
  captured_.reset();
  replay_format_.reset();
  voice_stream_.reset();
  auto started = capture_.start();
  // Built and fed while the user speaks; run_pipeline uses or frees them. A state for the
  // user's endpoint would only ever serve its fallback, which builds its own.
  if (started) {
    // Decoding state is prepared only for the local model; run_pipeline discards it when it ends.
    if (stt_routing() == Routing::LocalModel) stt_->prepare(stt_threads_);
    voice_stream_ = VoiceStream::start(vad_, capture_.reader(), capture_.channels(), capture_.sample_rate());
  }
  return started;
}

// On failure the stream is dropped, and captured_ stays empty from start_capture, so run_pipeline
// finds neither a recording nor a stream.
std::expected<void, CoreError> Core::stop_capture() {
  auto r = capture_.stop();
  if (!r) {
    voice_stream_.reset();
    return std::unexpected(r.error());
  }
  if (capture_.clipped())
    diag_.line(fmt::format("audio: recording reached the {} s limit; the rest was not kept",
                           audio::kMaxRecordingSeconds));
  captured_ = std::move(*r);
  // Without a replay format, run_pipeline reads the recording in the device's channel count and
  // rate.
  replay_format_.reset();
  return {};
}

float Core::input_level() const { return capture_.level(); }
bool Core::stt_is_multilingual() const { return stt_->is_multilingual(); }

bool Core::retry_armed() { return retry_.valid(backends_.monotonic()); }
void Core::clear_retry() { retry_.clear(); }

// Empty text never arms a retry.
void Core::keep_text_for_retry(std::string text) {
  if (text.empty()) return;
  diag_.line(fmt::format("retry: armed kind=text chars={}", unicode::scalar_count(text)));
  retry_.arm(retry::Text{std::move(text)}, backends_.monotonic());
}

// last_text_ is emptied before anything else, so a second call returns false. A history error is
// logged and reported as false.
bool Core::forget_last_dictation() {
  std::optional<std::string> taken = std::move(last_text_);
  last_text_.reset();
  if (!taken) return false;
  std::optional<CoreError> failed;
  const bool removed = history_.remove_newest(*taken, &failed);
  if (failed) {
    diag_.line(fmt::format("history: refused entry NOT removed ({})", failed->display()));
    return false;
  }
  diag_.line(fmt::format("history: refused entry removed={}", bool_text(removed)));
  return removed;
}

void Core::reload_history() {
  history_ = history::History::load(data_dir_, settings.history_enabled);
  if (history_.note) diag_.line(fmt::format("history: reload note={}", *history_.note));
}

void Core::apply_dictionary(dictionary::Dictionary d) { dictionary_ = std::move(d); }

// Returns true when the model or the STT thread count changed; this method leaves the recogniser
// and stt_threads_ untouched.
bool Core::apply_settings(settings::Settings next) {
  const bool restart = next.model != settings.model || next.stt_threads != settings.stt_threads;
  // This acts only when the flag changes and differs from history's own state; turning history off
  // wipes stored entries, and a failed wipe is logged while the flag stays changed.
  if (next.history_enabled != settings.history_enabled && next.history_enabled != history_.enabled) {
    history_.enabled = next.history_enabled;
    if (!next.history_enabled)
      if (auto w = history_.wipe(); !w)
        diag_.line(fmt::format("history: could not apply enabled flag ({})", w.error().display()));
  }
  if (next.instant_capture != settings.instant_capture) {
    if (auto r = capture_.set_instant_capture(next.instant_capture); r)
      diag_.line(fmt::format("audio: instant capture={}", bool_text(next.instant_capture)));
    else
      diag_.line(fmt::format("audio: could not apply instant capture ({})", r.error().display()));
  }
  // A changed record lifts the stop on new starts of a local server that kept dying.
  if (next != settings) {
    // Any difference in the whole record counts as a change, not only a change in the LLM fields.
    local_llm_given_up_ = false;
    local_llm_starts_.clear();
  }
  // The new settings are stored even when applying instant capture or the history wipe failed
  // above.
  settings = std::move(next);
  return restart;
}

std::string Core::repair_prompt() const {
  const std::vector<std::string> terms = dictionary_.hints();
  return byo::system_prompt(byo::kRepairPrompt, terms);
}

// The prompt is built from the dictionary as it is at this call, so a later apply_dictionary does
// not reach this endpoint until it is set again. This method returns success on every path.
std::expected<void, CoreError> Core::set_byo_cleanup(std::optional<byo::Endpoint> endpoint) {
  if (!endpoint) {
    byo_cleanup.reset();
    diag_.line("byo: cleanup endpoint cleared");
    return {};
  }
  std::string prompt = repair_prompt();
  diag_.line(fmt::format("byo: cleanup endpoint set kind={} external={}", byo::debug_name(endpoint->kind),
                         bool_text(endpoint->kind == byo::EndpointKind::External)));
  byo_cleanup.reset();
  byo_cleanup.emplace(byo::ByoRepair::create(std::move(*endpoint), std::move(prompt)));
  return {};
}

// Unknown leaves the settings alone, Backend records its name, and every other kind records no
// backend. The file is written only when the value changed; memory is updated first, so a failed
// write still leaves the new value in settings.
std::expected<void, CoreError> Core::record_gpu_status(const stt::GpuStatus& status) {
  if (status.kind == stt::GpuStatus::Kind::Unknown) return {};
  std::optional<std::string> backend;
  if (status.kind == stt::GpuStatus::Kind::Backend) backend = status.backend;
  if (settings.gpu_backend == backend) return {};
  settings.gpu_backend = backend;
  // Only this field is ours: the rest of the file may hold a save the loop has not applied yet.
  auto written = settings::update_file(data_dir_, [&](settings::Settings& s) { s.gpu_backend = backend; });
  if (!written) return std::unexpected(written.error());
  return {};
}

// Unlike the GPU status, the benchmark result is written on every call, even when it is unchanged.
std::expected<void, CoreError> Core::record_cpu_benchmark(std::uint64_t ms) {
  settings.cpu_benchmark_ms = ms;
  auto written = settings::update_file(data_dir_, [ms](settings::Settings& s) { s.cpu_benchmark_ms = ms; });
  if (!written) return std::unexpected(written.error());
  return {};
}

// Audio is converted to 16 kHz mono and always decoded on the local recogniser in English with no
// prompt, whatever the routing or active language.
std::expected<std::string, CoreError> Core::dev_transcribe_pcm(std::span<const float> samples,
                                                               std::uint16_t channels,
                                                               std::uint32_t sample_rate) {
  const auto pcm = audio::to_whisper_pcm(samples, channels, sample_rate);
  auto m = stt_->transcribe_measured(pcm, stt_threads_, "en", std::nullopt);
  if (!m) return std::unexpected(m.error());
  return rules::collapse_whitespace(m->text);
}

void Core::diag_line(std::string_view text) const { diag_.line(text); }

}  // namespace orvane_core
