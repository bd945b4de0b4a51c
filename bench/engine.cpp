// The engine's recognition against a bare whisper_full call on the same model,
// audio, threads and parameters, in one process and one run.
//
//   bench_engine [--shape tiny|base] [--runs 5] [--threads 4] [--hold 2.0]
//
// The engine side is what a release costs: its decoding state was prepared
// while the key was held (`--hold` seconds, a short dictation), so the time is
// from release to text. The bare side runs on a context that keeps its state.

#include <orvane/core/audio_input.hpp>
#include <orvane/core/stt.hpp>

#include "support.hpp"

#include <whisper.h>

#include <sys/resource.h>

#include <cstdio>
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

double engine_run(stt::WhisperStt& engine, const std::vector<float>& pcm, int threads, double hold_s,
                  bool prepared) {
  if (prepared) {
    engine.prepare();  // the press
    std::this_thread::sleep_for(std::chrono::duration<double>(hold_s));
  }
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

  auto engine = stt::WhisperStt::load(model, cap);
  if (!engine) fail(engine.error().display());
  whisper_log_set(quiet, nullptr);
  whisper_context* bare = bare_context(model, false);
  whisper_context* bare_fa = bare_context(model, true);

  // One warm-up each, then alternate so that drift hits both sides alike.
  engine_run(*engine, pcm, threads, hold, true);
  bare_run(bare, pcm, threads);
  bare_run(bare_fa, pcm, threads);
  std::vector<double> eng, raw, fa, unprepared, build, eng_faults, raw_faults;
  for (int i = 0; i < runs; ++i) {
    double f = faults();
    eng.push_back(engine_run(*engine, pcm, threads, hold, true));
    eng_faults.push_back(faults() - f);
    f = faults();
    raw.push_back(bare_run(bare, pcm, threads));
    raw_faults.push_back(faults() - f);
    fa.push_back(bare_run(bare_fa, pcm, threads));
    unprepared.push_back(engine_run(*engine, pcm, threads, hold, false));
    build.push_back(state_build_ms(bare));
  }
  whisper_free(bare_fa);
  whisper_free(bare);

  const double e = median(eng), b = median(raw);
  std::printf(
      "engine bench: shape=%s audio=jfk.wav (%.1f s) threads=%d runs=%d hold=%.1fs "
      "temperature_inc=0 max_tokens=32\n",
      shape.c_str(), static_cast<double>(pcm.size()) / orvane_core::audio::kSpeechSampleRate, threads, runs,
      hold);
  std::printf("  engine, state prepared at press  median %8.1f ms\n", e);
  std::printf("  bare whisper_full                 median %8.1f ms\n", b);
  std::printf("  ratio engine/bare                 %.3f (target <= 1.03)\n", e / b);
  std::printf("  engine, state built at release    median %8.1f ms  ratio %.3f\n", median(unprepared),
              median(unprepared) / b);
  std::printf("  state build alone                 median %8.1f ms\n", median(build));
  std::printf("  page faults per run: engine (press to text) %.0f, bare %.0f\n", median(eng_faults),
              median(raw_faults));
  std::printf("  bare, flash attention on (default) median %7.1f ms  ratio to off %.3f\n", median(fa),
              median(fa) / b);
  return 0;
}
