// The engine's idle memory after many dictations: the resident size once the model is
// loaded, then after 1, 10 and 30 dictations and after presses cancelled before speech.
//
//   bench_idle_rss [--shape tiny|base] [--threads 4] [--hold 0.3] [--dictations 30]
//
// A dictation is what the engine does between a press and the text: the decoding state
// prepared at the press, the voice detector fed during the hold, recognition at the
// release, the state freed. Every state is freed; what the allocator keeps of it is the
// growth measured here. Target: after every dictation and every cancelled press, within
// 5 MB of the figure after the first dictation.

#include <orvane/core/stt.hpp>
#include <orvane/core/vad.hpp>

#include "support.hpp"

#include <whisper.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <thread>

namespace {

using namespace orvane_bench;
namespace stt = orvane_core::stt;
namespace vad = orvane_core::vad;

void cap(whisper_full_params& p) {
  p.temperature_inc = 0.0f;
  p.max_tokens = 32;
}

void quiet(ggml_log_level, const char*, void*) {}

// Read a second after the text: the used state is freed off the release's path, and a
// second is less than any pause between two dictations.
double idle_rss_mb() {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

std::string fmt_mb(double v) {
  char b[32];
  std::snprintf(b, sizeof b, " %.1f", v);
  return b;
}

void hold(vad::Vad& detector, const std::vector<float>& pcm, double seconds) {
  detector.restart();
  const std::size_t block = 480;  // 30 ms at 16 kHz
  const auto per_block = std::chrono::duration<double>(seconds * block / static_cast<double>(pcm.size()));
  for (std::size_t at = 0; at + block <= pcm.size(); at += block) {
    if (auto r = detector.feed(std::span(pcm).subspan(at, block)); !r) fail(r.error());
    std::this_thread::sleep_for(per_block);
  }
}

void dictation(stt::WhisperStt& engine, vad::Vad& detector, const std::vector<float>& pcm, int threads,
               double hold_s) {
  engine.prepare(threads);
  hold(detector, pcm, hold_s);
  if (auto v = detector.finish({}); !v) fail(v.error());
  auto m = engine.transcribe_measured(pcm, threads, "en", std::nullopt);
  if (!m) fail(m.error().display());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shape = flag(argc, argv, "shape", "tiny");
  const int threads = std::stoi(flag(argc, argv, "threads", "4"));
  const double hold_s = std::stod(flag(argc, argv, "hold", "0.3"));
  const int count = std::stoi(flag(argc, argv, "dictations", "30"));
  const std::string model = random_model(shape).string();
  const auto wav = read_wav(test_data() / "audio" / "jfk.wav");
  const std::vector<float>& pcm = wav.samples;
  const std::string note_before = load_note();

  auto engine = stt::WhisperStt::load(model, cap);
  if (!engine) fail(engine.error().display());
  whisper_log_set(quiet, nullptr);
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "orvane-bench-idle-rss";
  auto detector = vad::Vad::open(data);
  if (!detector) fail(detector.error());
  const double loaded = idle_rss_mb();

  std::vector<double> after;  // after each dictation
  for (int i = 0; i < count; ++i) {
    dictation(*engine, *detector, pcm, threads, hold_s);
    after.push_back(idle_rss_mb());
  }
  std::vector<double> cancelled;
  for (int i = 0; i < 3; ++i) {
    engine->prepare(threads);
    std::this_thread::sleep_for(std::chrono::duration<double>(hold_s));
    engine->discard_prepared();
    cancelled.push_back(idle_rss_mb());
  }
  std::filesystem::remove_all(data);

  const double first = after.front();
  double worst = 0.0;
  for (const double v : after) worst = std::max(worst, std::fabs(v - first));
  for (const double v : cancelled) worst = std::max(worst, std::fabs(v - first));
  const auto at = [&](int n) { return n <= count ? after[static_cast<std::size_t>(n - 1)] : NAN; };
  std::printf("idle RSS bench: shape=%s threads=%d hold=%.1fs dictations=%d (%s before, %s after)\n",
              shape.c_str(), threads, hold_s, count, note_before.c_str(), load_note().c_str());
  std::printf("  model and detector loaded      %7.1f MB\n", loaded);
  std::printf("  after 1 dictation              %7.1f MB\n", first);
  std::printf("  after 10 dictations            %7.1f MB\n", at(10));
  std::printf("  after 30 dictations            %7.1f MB\n", at(30));
  std::printf("  after 3 cancelled presses      %7.1f MB\n", cancelled.back());
  std::string each;
  for (const double v : after) each += fmt_mb(v);
  each += " | cancelled:";
  for (const double v : cancelled) each += fmt_mb(v);
  std::printf("  every figure, MB:%s\n", each.c_str());
  std::printf("  largest distance from the first %6.1f MB (target <= 5.0)%s\n", worst,
              worst <= 5.0 ? "" : "  MISSED");
  return 0;
}
