// The engine's recognition against a bare whisper_full call on the same model,
// audio, threads and parameters, in one process and one run.
//
//   bench_engine [--shape tiny|base] [--runs 5] [--threads 4] [--hold 2.0]
//
// The engine side is what a release costs: its decoding state was prepared
// while the key was held (`--hold` seconds, a short dictation), so the time is
// from release to text. The bare side runs on a context that keeps its state.
// Run it pinned to otherwise idle cores (`taskset -c 6,7`); the load is printed.

#include <orvane/core/audio_input.hpp>
#include <orvane/core/stt.hpp>

#include "support.hpp"

#include <whisper.h>

#include <sys/resource.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <thread>

namespace {

using namespace orvane_bench;
namespace stt = orvane_core::stt;

// Both sides decode the same bounded amount: random weights never stop early.
void cap(whisper_full_params& p) {
  p.temperature_inc = 0.0f;
  p.max_tokens = 32;
}

void quiet(ggml_log_level, const char*, void*) {}

// Minor page faults of the whole process so far: fresh buffers show up here.
double faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt);
}

whisper_context* bare_context(const std::string& model, bool flash_attn) {
  whisper_context_params cp = whisper_context_default_params();
  cp.use_gpu = false;
  cp.flash_attn = flash_attn;
  cp.gpu_device = 0;
  cp.dtw_token_timestamps = false;
  whisper_context* ctx = whisper_init_from_file_with_params(model.c_str(), cp);
  if (!ctx) fail("cannot load " + model);
  return ctx;
}

double bare_run(whisper_context* ctx, const std::vector<float>& pcm, int threads) {
  whisper_full_params p = stt::decode_params(threads, "en", nullptr);
  cap(p);
  const auto t = Clock::now();
  if (whisper_full(ctx, p, pcm.data(), static_cast<int>(pcm.size())) != 0) fail("whisper_full failed");
  return ms_since(t);
}

double engine_run(stt::WhisperStt& engine, const std::vector<float>& pcm, int threads) {
  const auto t = Clock::now();  // the release
  auto m = engine.transcribe_measured(pcm, threads, "en", std::nullopt);
  const double ms = ms_since(t);
  if (!m) fail(m.error().display());
  return ms;
}

double state_build_ms(whisper_context* ctx) {
  const auto t = Clock::now();
  whisper_state* s = whisper_init_state(ctx);
  const double ms = ms_since(t);
  if (!s) fail("whisper_init_state failed");
  whisper_free_state(s);
  return ms;
}

// One way of getting the text: every side rests `hold` seconds before its timed run (the
// engine's prepared side spends it preparing, as a user's hold does), so none inherits
// warm caches or a busy worker from the side before it.
struct Side {
  const char* label;
  std::function<void()> before_rest;
  std::function<double()> run;
  std::vector<double> ms;
  std::vector<double> faults;
};

struct Stats {
  double min = 0.0, median = 0.0, spread = 0.0;  // spread: (max - min) / median, in percent
};

Stats stats(const std::vector<double>& v) {
  Stats s;
  s.min = *std::min_element(v.begin(), v.end());
  s.median = median(v);
  s.spread = s.median > 0.0 ? (*std::max_element(v.begin(), v.end()) - s.min) / s.median * 100.0 : 0.0;
  return s;
}

constexpr double kSpreadWarn = 3.0;  // percent

// The sides' figures, the ratio and, when a side spread too far, the warning.
void report(const std::vector<Side>& sides, double build_ms) {
  std::printf("  %-34s %10s %10s %8s %14s\n", "side (release to text)", "min ms", "median ms", "spread",
              "page faults");
  bool noisy = false;
  for (const Side& side : sides) {
    const Stats st = stats(side.ms);
    noisy = noisy || st.spread > kSpreadWarn;
    std::printf("  %-34s %10.1f %10.1f %7.1f%% %14.0f%s\n", side.label, st.min, st.median, st.spread,
                median(side.faults), st.spread > kSpreadWarn ? "  WARNING: spread" : "");
  }
  const Stats e = stats(sides[0].ms), b = stats(sides[1].ms);
  std::printf("  ratio engine/bare: median %.3f, min %.3f (target <= 1.01)\n", e.median / b.median,
              e.min / b.min);
  std::printf("  built at release / bare median %.3f; flash on / off median %.3f\n",
              stats(sides[2].ms).median / b.median, stats(sides[3].ms).median / b.median);
  std::printf("  state build alone median %.1f ms\n", build_ms);
  if (noisy)
    std::printf(
        "  WARNING: a side spread more than %.0f%%: the machine was not quiet; pin the run to idle cores "
        "(taskset -c) and run it again before reading the ratio\n",
        kSpreadWarn);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shape = flag(argc, argv, "shape", "tiny");
  const int runs = std::stoi(flag(argc, argv, "runs", "5"));
  const int threads = std::stoi(flag(argc, argv, "threads", "4"));
  const double hold = std::stod(flag(argc, argv, "hold", "2.0"));
  const std::string model = random_model(shape).string();
  const auto wav = read_wav(test_data() / "audio" / "jfk.wav");
  if (wav.channels != 1 || wav.rate != orvane_core::audio::kSpeechSampleRate)
    fail("jfk.wav is expected as 16 kHz mono");
  const std::vector<float>& pcm = wav.samples;

  const std::string note_before = load_note();
  auto engine = stt::WhisperStt::load(model, cap);
  if (!engine) fail(engine.error().display());
  whisper_log_set(quiet, nullptr);
  whisper_context* bare = bare_context(model, false);
  whisper_context* bare_fa = bare_context(model, true);

  std::vector<Side> sides;
  sides.push_back({"engine, state prepared at press",
                   [&] { engine->prepare(threads); },
                   [&] { return engine_run(*engine, pcm, threads); },
                   {},
                   {}});
  sides.push_back({"bare whisper_full", {}, [&] { return bare_run(bare, pcm, threads); }, {}, {}});
  sides.push_back(
      {"engine, state built at release", {}, [&] { return engine_run(*engine, pcm, threads); }, {}, {}});
  sides.push_back({"bare, flash attention on", {}, [&] { return bare_run(bare_fa, pcm, threads); }, {}, {}});
  const auto turn = [&](Side& side, bool keep) {
    if (side.before_rest) side.before_rest();
    std::this_thread::sleep_for(std::chrono::duration<double>(hold));
    const double f = faults();
    const double ms = side.run();
    if (!keep) return;
    side.faults.push_back(faults() - f);
    side.ms.push_back(ms);
  };
  for (Side& side : sides) turn(side, false);  // warm-up
  // The order turns by one each round, so drift and what ran just before hit every side alike.
  for (int i = 0; i < runs; ++i)
    for (std::size_t k = 0; k < sides.size(); ++k)
      turn(sides[(k + static_cast<std::size_t>(i)) % sides.size()], true);
  std::vector<double> build;
  for (int i = 0; i < runs; ++i) build.push_back(state_build_ms(bare));
  whisper_free(bare_fa);
  whisper_free(bare);

  std::printf(
      "engine bench: shape=%s audio=jfk.wav (%.1f s) threads=%d runs=%d hold=%.1fs "
      "temperature_inc=0 max_tokens=32\n  %s before, %s after\n",
      shape.c_str(), static_cast<double>(pcm.size()) / orvane_core::audio::kSpeechSampleRate, threads, runs,
      hold, note_before.c_str(), load_note().c_str());
  report(sides, median(build));
  return 0;
}
