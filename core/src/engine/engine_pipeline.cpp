// One recording to the text to insert, with the fixed sequence of log lines
// that is the main evidence when a dictation goes wrong.
#include <orvane/core/engine.hpp>

#include <orvane/core/cleanup.hpp>
#include <orvane/core/guardrails.hpp>
#include <orvane/core/unicode.hpp>

#include "voice_stream.hpp"

#include <fmt/format.h>

namespace orvane_core {
namespace {

constexpr std::size_t kMinSamples = audio::kSpeechSampleRate * 3 / 10;  // 0.3 s
constexpr std::size_t kDeadDeviceChunks = 15;
constexpr float kQuietDb = -47.0f;
constexpr float kSilentPeakDb = -80.0f;

std::string bool_text(bool b) { return b ? "true" : "false"; }

// No decoding state outlives the dictation it was prepared for.
struct DiscardPrepared {
  stt::Recogniser& stt;
  ~DiscardPrepared() { stt.discard_prepared(); }
};

}  // namespace

std::expected<std::string, CoreError> Core::take_retry_or(CoreError fallback, Record record) {
  auto payload = retry_.take(backends_.monotonic());
  if (!payload) return std::unexpected(std::move(fallback));
  if (auto* text = std::get_if<retry::Text>(&*payload)) {
    diag_.line(fmt::format("retry: replaying text chars={}", unicode::scalar_count(text->text)));
    return std::move(text->text);
  }
  diag_.line("retry: replaying audio");
  captured_ = std::move(std::get<retry::Audio>(*payload).pcm);
  replay_format_ = std::pair<std::uint16_t, std::uint32_t>{1, audio::kSpeechSampleRate};
  replaying_ = true;
  auto result = run_pipeline(record);
  replaying_ = false;
  return result;
}

void Core::arm_audio_retry(const std::vector<float>& pcm, const CoreError& error) {
  if (error.kind() != CoreError::Kind::Stt || replaying_) return;
  diag_.line(fmt::format("retry: armed kind=audio samples={}", pcm.size()));
  if (!pcm.empty()) retry_.arm(retry::Audio{pcm}, backends_.monotonic());
}

CoreError Core::quiet_capture_or(std::span<const float> pcm, CoreError fallback) const {
  const Levels l = measure_levels(pcm);
  if (!(l.rms_db < kQuietDb)) return fallback;
  diag_.line(fmt::format("pipeline: quiet-capture peak={:.1f} rms={:.1f} threshold={:.1f} dBFS", l.peak_db,
                         l.rms_db, kQuietDb));
  return CoreError::too_quiet();
}

std::expected<std::string, CoreError> Core::run_pipeline(Record record) {
  // Take the recording (or the retry's replay when the tap was too short) and make it 16 kHz mono.
  const DiscardPrepared discard{*stt_};
  // Stopped here, so that nothing else feeds the detector from now on (a replay runs it whole).
  const std::shared_ptr<VoiceStream> stream = std::exchange(voice_stream_, nullptr);
  if (stream) stream->stop();
  last_text_.reset();
  stt_notice_.reset();
  std::optional<std::vector<float>> samples = std::move(captured_);
  captured_.reset();
  if (!samples) return take_retry_or(CoreError::too_short(), record);
  const auto format = replay_format_.value_or(std::pair{capture_.channels(), capture_.sample_rate()});
  replay_format_.reset();
  const std::vector<float> pcm = audio::to_whisper_pcm(*samples, format.first, format.second);
  samples.reset();
  const std::size_t n = pcm.size();
  if (n < kMinSamples) return take_retry_or(CoreError::too_short(), record);
  const float seconds = static_cast<float>(n) / static_cast<float>(audio::kSpeechSampleRate);

  // Measure the levels and ask the voice-activity detector; one capture line records both.
  const Levels levels = measure_levels(pcm);
  const bool dead = levels.live_chunks < kDeadDeviceChunks;
  std::string vad_label = vad_error_ ? fmt::format("unavailable:{}", *vad_error_) : std::string("not-run");
  bool vad_no_speech = false;
  if (vad_) {
    std::optional<std::expected<vad::Verdict, std::string>> streamed;
    if (stream) streamed = stream->finish(pcm);
    if (auto v = streamed ? std::move(*streamed) : vad_->verdict(pcm); v) {
      vad_no_speech = !v->speech;
      vad_label =
          fmt::format("{} max_prob={:.3f} segments={} speech_ms={:.0f} took={:.0f}ms",
                      v->speech ? "speech" : "no-speech", v->max_prob, v->segments, v->speech_ms, v->took_ms);
    } else {
      vad_label = fmt::format("failed:{}", v.error());
    }
  }
  const char* verdict = levels.exact_zeros         ? "exact-zeros"
                        : dead                     ? "dead-device"
                        : vad_no_speech            ? "no-speech"
                        : levels.rms_db < kQuietDb ? "quiet"
                                                   : "normal";
  diag_.line(fmt::format("capture: {:.1f}s peak={:.1f} rms={:.1f} threshold={:.1f} dBFS verdict={} vad={}",
                         seconds, levels.peak_db, levels.rms_db, kQuietDb, verdict, vad_label));

  // Refuse a silent device or a recording without speech before recognition is paid for.
  if (levels.exact_zeros || dead || vad_no_speech) {
    const bool device_silent = levels.exact_zeros || dead || levels.peak_db < kSilentPeakDb;
    const char* reason = levels.exact_zeros ? "exact zeros" : dead ? "dead device" : "no speech";
    diag_.line(fmt::format("pipeline: refused:silent-device samples={} ({}) device_silent={}", n, reason,
                           bool_text(device_silent)));
    return std::unexpected(CoreError::silent_device(device_silent));
  }

  // A real dictation replaces any pending retry; an English-only model refuses other languages.
  retry_.clear();
  const std::string code = active_code();
  const std::optional<Language> lang = language::from_code(code);
  if (stt_routing() == Routing::LocalModel && !stt_->is_multilingual() && lang &&
      *lang != Language::English) {
    diag_.line(fmt::format("pipeline: refused:english-only-model language={}", code));
    return std::unexpected(CoreError::needs_multilingual_model(*lang));
  }

  // Recognise, biased by the user's vocabulary; undo its two traps (a flipped script, an echo).
  const std::optional<std::string> prompt =
      dictionary_.has_user_entries() ? dictionary_.stt_prompt() : std::optional<std::string>{};
  auto heard = recognise(pcm, code, prompt ? std::optional<std::string_view>(*prompt) : std::nullopt);
  if (!heard) {
    arm_audio_retry(pcm, heard.error());
    return std::unexpected(heard.error());
  }
  diag_.line(fmt::format("stt: no-speech min={:.3f} max={:.3f} language={}", heard->min_no_speech,
                         heard->max_no_speech, code));
  std::string transcript = std::move(heard->text);
  if (prompt) {
    if (lang && guardrails::vocabulary_flipped_script(transcript, *lang)) {
      diag_.line(
          fmt::format("pipeline: vocabulary flipped the script, re-decoding unbiased language={}", code));
      auto again = recognise(pcm, code, std::nullopt);
      if (!again) {
        arm_audio_retry(pcm, again.error());
        return std::unexpected(again.error());
      }
      transcript = std::move(again->text);
    } else if (guardrails::is_vocabulary_echo(transcript, *prompt)) {
      diag_.line(fmt::format("pipeline: rejected:vocabulary-echo audio={:.1f}s raw_chars={} language={}",
                             seconds, unicode::scalar_count(transcript), code));
      return std::unexpected(quiet_capture_or(pcm, CoreError::nothing_heard(false)));
    }
  }

  // Refuse a transcript with no speech in it, or one not in a configured language.
  if (!guardrails::has_speech(transcript)) {
    diag_.line(fmt::format("pipeline: nothing heard audio={:.1f}s raw_chars={} language={}", seconds,
                           unicode::scalar_count(transcript), code));
    return std::unexpected(quiet_capture_or(pcm, CoreError::nothing_heard(false)));
  }
  const std::string stripped = guardrails::strip_non_speech_markers(transcript);
  const LanguageProfile profile = settings.language_profile();
  if (guardrails::stt_plausibility_verdict(stripped, profile) == guardrails::GuardrailVerdict::Implausible) {
    diag_.line(fmt::format("pipeline: rejected:implausible audio={:.1f}s raw_chars={} language={}", seconds,
                           unicode::scalar_count(stripped), code));
    return std::unexpected(quiet_capture_or(pcm, CoreError::wrong_language()));
  }

  // Clean up: the rules, then the optional repair by the user's endpoint or the local model.
  const pipeline::TextRepair* repairer = nullptr;
  if (byo_cleanup && settings.byo.cleanup) {
    repairer = &*byo_cleanup;
  } else {
    watch_local_llm();
    if (settings.cleanup.level == settings::CleanupLevel::LocalLlm) restart_local_llm();
    if (local_llm_) repairer = &*local_llm_;
  }
  const auto started = backends_.monotonic();
  auto cleaned = pipeline::run(stripped, dictionary_, settings.cleanup, repairer, profile);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(backends_.monotonic() - started).count();
  diag_.line(fmt::format("pipeline: audio={:.1f}s raw_chars={} chars={} stage={} cleanup_ms={}", seconds,
                         unicode::scalar_count(stripped), unicode::scalar_count(cleaned.text),
                         cleaned.stage.label(), ms));
  if (unicode::trim(cleaned.text).empty()) {
    diag_.line("pipeline: nothing left after cleanup");
    return std::unexpected(CoreError::nothing_heard(true));
  }

  // Record the history and hand back the text exactly as the cleanup gave it.
  if (record == Record::Nowhere) {
    diag_.line("history: not recorded, as asked");
  } else if (auto r = history_.record(cleaned.text, backends_.unix_secs()); !r) {
    diag_.line(fmt::format("history: record failed ({})", r.error().display()));
  } else if (history_.enabled) {
    last_text_ = cleaned.text;
  }
  return std::move(cleaned.text);
}

}  // namespace orvane_core
