// From the end of capture to the text handed to insertion, for 10 s of speech:
// each step of the pipeline on its own, then the engine's whole run.
//
//   bench_release_to_text [--shape tiny|base] [--runs 5] [--threads 4] [--hold 1.0]
//
// The capture is 48 kHz stereo, as a desktop microphone delivers it. The model
// has random weights, so recognition costs what a real one costs but its text
// is noise: the text steps run on what a trained model hears in the recording.

#include <orvane/core/capture.hpp>
#include <orvane/core/cleanup.hpp>
#include <orvane/core/engine.hpp>
#include <orvane/core/guardrails.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/core/stt.hpp>
#include <orvane/core/vad.hpp>

#include "support.hpp"

#include <whisper.h>

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

using namespace orvane_bench;
namespace core = orvane_core;
namespace stt = orvane_core::stt;

constexpr std::string_view kHeard =
    " And so, my fellow Americans, ask not what your country can do for you, ask what you can do for your "
    "country.";

void cap(whisper_full_params& p) {
  p.temperature_inc = 0.0f;
  p.max_tokens = 32;
}

void quiet(ggml_log_level, const char*, void*) {}

// Real recognition work, the trained model's words.
class HeardText final : public stt::Recogniser {
 public:
  explicit HeardText(stt::WhisperStt inner) : inner_(std::move(inner)) {}
  std::expected<stt::Measured, core::CoreError> transcribe_measured(
      std::span<const float> pcm, std::int32_t threads, std::string_view language,
      std::optional<std::string_view> prompt) override {
    auto m = inner_.transcribe_measured(pcm, threads, language, prompt);
    if (!m) return m;
    return stt::Measured{std::string(kHeard), m->min_no_speech, m->max_no_speech};
  }
  bool is_multilingual() const override { return inner_.is_multilingual(); }
  void prepare() override { inner_.prepare(); }
  void discard_prepared() override { inner_.discard_prepared(); }

 private:
  stt::WhisperStt inner_;
};

// 16 kHz mono to 48 kHz stereo, each sample held for three frames.
std::vector<float> as_capture(std::span<const float> mono) {
  std::vector<float> out;
  out.reserve(mono.size() * 6);
  for (float s : mono)
    for (int i = 0; i < 6; ++i) out.push_back(s);
  return out;
}

struct Steps {
  std::vector<double> convert, levels, vad, recognise, guard, rules, total;
};

void one_pass(Steps& s, const std::vector<float>& capture, core::vad::Vad& vad, stt::WhisperStt& model,
              const core::settings::Settings& settings, const core::dictionary::Dictionary& dict, int threads,
              double hold) {
  model.prepare();
  std::this_thread::sleep_for(std::chrono::duration<double>(hold));
  const auto start = Clock::now();
  auto t = Clock::now();
  const std::vector<float> pcm = core::audio::to_whisper_pcm(capture, 2, 48000);
  s.convert.push_back(ms_since(t));
  t = Clock::now();
  const core::Levels lv = core::measure_levels(pcm);
  s.levels.push_back(ms_since(t));
  t = Clock::now();
  auto v = vad.verdict(pcm);
  s.vad.push_back(ms_since(t));
  if (!v || !v->speech || lv.exact_zeros) fail("the recording should hold speech");
  t = Clock::now();
  auto heard = model.transcribe_measured(pcm, threads, "en", std::nullopt);
  s.recognise.push_back(ms_since(t));
  if (!heard) fail(heard.error().display());
  t = Clock::now();
  const core::LanguageProfile profile = settings.language_profile();
  const bool speech = core::guardrails::has_speech(kHeard);
  const std::string stripped = core::guardrails::strip_non_speech_markers(kHeard);
  const auto verdict = core::guardrails::stt_plausibility_verdict(stripped, profile);
  s.guard.push_back(ms_since(t));
  if (!speech || verdict == core::guardrails::GuardrailVerdict::Implausible) fail("guardrails refused");
  t = Clock::now();
  auto cleaned = core::pipeline::run(stripped, dict, settings.cleanup, nullptr, profile);
  s.rules.push_back(ms_since(t));
  s.total.push_back(ms_since(start));
  if (cleaned.text.empty()) fail("cleanup left nothing");
}

// The engine's own run: press, 10 s of capture, release, run_pipeline.
double engine_pass(core::Core& engine, core::audio::FakeHost& host, const std::vector<float>& capture,
                   double hold) {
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

void row(const char* name, const std::vector<double>& v) {
  std::printf("  %-22s %9.3f ms\n", name, median(v));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shape = flag(argc, argv, "shape", "tiny");
  const int runs = std::stoi(flag(argc, argv, "runs", "5"));
  const int threads = std::stoi(flag(argc, argv, "threads", "4"));
  const double hold = std::stod(flag(argc, argv, "hold", "1.0"));
  const auto model_path = random_model(shape);
  const auto wav = read_wav(test_data() / "audio" / "jfk.wav");
  std::vector<float> ten(
      wav.samples.begin(),
      wav.samples.begin() +
          std::min<std::size_t>(10 * orvane_core::audio::kSpeechSampleRate, wav.samples.size()));
  const std::vector<float> capture = as_capture(ten);

  const auto data_dir =
      std::filesystem::temp_directory_path() / ("orvane-bench-r2t-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data_dir);
  std::filesystem::create_directories(data_dir);
  const auto settings = core::settings::Settings::defaults();
  auto dict = core::dictionary::Dictionary::seed();

  auto model = stt::WhisperStt::load(model_path, cap);
  if (!model) fail(model.error().display());
  whisper_log_set(quiet, nullptr);
  auto vad = core::vad::Vad::open(data_dir);
  if (!vad) fail("vad: " + vad.error());

  Steps steps;
  one_pass(steps, capture, *vad, *model, settings, dict, threads, hold);  // warm-up
  steps = {};
  for (int i = 0; i < runs; ++i) one_pass(steps, capture, *vad, *model, settings, dict, threads, hold);

  auto host = std::make_shared<core::audio::FakeHost>(
      core::audio::FakeHost::Controls{true, {{2, 48000}, "f32"}, {}, {}, {}, {}});
  core::CoreBackends backends = core::CoreBackends::real();
  backends.audio_host = host;
  backends.load_stt = [&](const std::filesystem::path& p)
      -> std::expected<std::unique_ptr<stt::Recogniser>, core::CoreError> {
    auto s = stt::WhisperStt::load(p, cap);
    if (!s) return std::unexpected(s.error());
    return std::make_unique<HeardText>(std::move(*s));
  };
  auto engine = core::Core::create(
      core::CoreConfig{core::settings::Settings::defaults(), data_dir, model_path, threads},
      std::move(backends));
  if (!engine) fail(engine.error().display());
  whisper_log_set(quiet, nullptr);
  std::vector<double> whole;
  engine_pass(*engine, *host, capture, hold);  // warm-up
  for (int i = 0; i < runs; ++i) whole.push_back(engine_pass(*engine, *host, capture, hold));
  std::filesystem::remove_all(data_dir);

  const double others =
      median(steps.convert) + median(steps.levels) + median(steps.guard) + median(steps.rules);
  std::printf(
      "release to text: shape=%s audio=10.0 s captured at 48 kHz stereo threads=%d runs=%d (medians)\n",
      shape.c_str(), threads, runs);
  row("conversion", steps.convert);
  row("levels", steps.levels);
  row("vad", steps.vad);
  row("recognition", steps.recognise);
  row("guardrails", steps.guard);
  row("rules", steps.rules);
  row("total", steps.total);
  std::printf("  all but vad and recognition %.3f ms (target <= 5 ms)\n", others);
  std::printf("  engine run_pipeline, whole  %9.3f ms (less vad and recognition: %.3f ms)\n", median(whole),
              median(whole) - median(steps.vad) - median(steps.recognise));
  return 0;
}
