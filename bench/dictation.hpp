#pragma once
// Shared by the benchmarks that run the engine on a dictation: the capture a
// desktop microphone delivers, a recogniser that hears what a trained model
// would, and one press-hold-release through the engine.

#include <orvane/core/capture.hpp>
#include <orvane/core/engine.hpp>
#include <orvane/core/stt.hpp>

#include "support.hpp"

#include <whisper.h>

#include <thread>

namespace orvane_bench {

// Every run decodes the same bounded amount: random weights never stop early.
inline void cap(whisper_full_params& p) {
  p.temperature_inc = 0.0f;
  p.max_tokens = 32;
}

inline void quiet(ggml_log_level, const char*, void*) {}

inline constexpr std::string_view kHeard =
    " And so, my fellow Americans, ask not what your country can do for you, ask what you can do for your "
    "country.";

// Real recognition work, the trained model's words.
class HeardText final : public orvane_core::stt::Recogniser {
 public:
  explicit HeardText(orvane_core::stt::WhisperStt inner) : inner_(std::move(inner)) {}
  std::expected<orvane_core::stt::Measured, orvane_core::CoreError> transcribe_measured(
      std::span<const float> pcm, std::int32_t threads, std::string_view language,
      std::optional<std::string_view> prompt) override {
    auto m = inner_.transcribe_measured(pcm, threads, language, prompt);
    if (!m) return m;
    return orvane_core::stt::Measured{std::string(kHeard), m->min_no_speech, m->max_no_speech};
  }
  bool is_multilingual() const override { return inner_.is_multilingual(); }
  void prepare(std::int32_t threads) override { inner_.prepare(threads); }
  void discard_prepared() override { inner_.discard_prepared(); }

 private:
  orvane_core::stt::WhisperStt inner_;
};

// 16 kHz mono to 48 kHz stereo, each sample held for three frames.
inline std::vector<float> as_capture(std::span<const float> mono) {
  std::vector<float> out;
  out.reserve(mono.size() * 6);
  for (float s : mono)
    for (int i = 0; i < 6; ++i) out.push_back(s);
  return out;
}

// The first 10 s of jfk.wav as a 48 kHz stereo capture.
inline std::vector<float> ten_seconds_captured() {
  const auto wav = read_wav(test_data() / "audio" / "jfk.wav");
  const std::size_t n = std::min<std::size_t>(10 * orvane_core::audio::kSpeechSampleRate, wav.samples.size());
  return as_capture(std::span<const float>(wav.samples).first(n));
}

// An engine on the random model whose recogniser hears kHeard, capturing from `host`.
inline orvane_core::Core dictation_engine(const std::filesystem::path& model_path,
                                          const std::filesystem::path& data_dir, int threads,
                                          std::shared_ptr<orvane_core::audio::FakeHost> host) {
  namespace core = orvane_core;
  core::CoreBackends backends = core::CoreBackends::real();
  backends.audio_host = std::move(host);
  backends.load_stt = [](const std::filesystem::path& p)
      -> std::expected<std::unique_ptr<core::stt::Recogniser>, core::CoreError> {
    auto s = core::stt::WhisperStt::load(p, cap);
    if (!s) return std::unexpected(s.error());
    return std::make_unique<HeardText>(std::move(*s));
  };
  auto engine = core::Core::create(
      core::CoreConfig{core::settings::Settings::defaults(), data_dir, model_path, threads},
      std::move(backends));
  if (!engine) fail(engine.error().display());
  whisper_log_set(quiet, nullptr);
  return std::move(*engine);
}

inline std::shared_ptr<orvane_core::audio::FakeHost> stereo_host() {
  return std::make_shared<orvane_core::audio::FakeHost>(
      orvane_core::audio::FakeHost::Controls{true, {{2, 48000}, "f32"}, {}, {}, {}, {}});
}

// The engine's own run: press, the capture, `hold` s, release; ms from release to text.
inline double engine_pass(orvane_core::Core& engine, orvane_core::audio::FakeHost& host,
                          const std::vector<float>& capture, double hold) {
  if (auto r = engine.start_capture(); !r) fail(r.error().display());
  constexpr std::size_t kBlock = 2 * 960;  // 20 ms of stereo frames
  for (std::size_t at = 0; at < capture.size(); at += kBlock)
    host.deliver(std::span<const float>(capture).subspan(at, std::min(kBlock, capture.size() - at)));
  std::this_thread::sleep_for(std::chrono::duration<double>(hold));
  const auto start = Clock::now();
  if (auto r = engine.stop_capture(); !r) fail(r.error().display());
  auto text = engine.run_pipeline();
  const double ms = ms_since(start);
  if (!text) fail("pipeline: " + text.error().display());
  return ms;
}

}  // namespace orvane_bench
