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
#include <orvane/core/diag.hpp>
#include <orvane/core/engine.hpp>
#include <orvane/core/guardrails.hpp>
#include <orvane/core/history.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/core/stt.hpp>
#include <orvane/core/vad.hpp>

#include "dictation.hpp"
#include "support.hpp"

#include <fmt/format.h>
#include <whisper.h>

#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

using namespace orvane_bench;
namespace core = orvane_core;
namespace stt = orvane_core::stt;

struct Steps {
  std::vector<double> convert, levels, vad, recognise, guard, rules, history, log, total;
};

// What the engine writes besides the text: its log lines and the history entry.
struct Records {
  core::diag::Diag log;
  core::history::History history;
};

void one_pass(Steps& s, const std::vector<float>& capture, core::vad::Vad& vad, stt::WhisperStt& model,
              const core::settings::Settings& settings, const core::dictionary::Dictionary& dict, int threads,
              double hold, Records& records) {
  model.prepare(threads);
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
  if (cleaned.text.empty()) fail("cleanup left nothing");
  t = Clock::now();
  if (auto r = records.history.record(cleaned.text, 1'700'000'000); !r) fail(r.error().display());
  s.history.push_back(ms_since(t));
  // The engine's lines of a dictation: capture, recognition, cleanup, each formatted and appended.
  t = Clock::now();
  records.log.line(
      fmt::format("capture: {:.1f}s peak={:.1f} rms={:.1f} threshold={:.1f} dBFS verdict={} vad={}", 10.0,
                  lv.peak_db, lv.rms_db, -50.0, "normal", v->speech ? "speech" : "no-speech"));
  records.log.line(fmt::format("stt: no-speech min={:.3f} max={:.3f} language={}", heard->min_no_speech,
                               heard->max_no_speech, "en"));
  records.log.line(fmt::format("pipeline: audio={:.1f}s raw_chars={} chars={} stage={} cleanup_ms={}", 10.0,
                               stripped.size(), cleaned.text.size(), cleaned.stage.label(), 0));
  s.log.push_back(ms_since(t));
  s.total.push_back(ms_since(start));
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
  const std::vector<float> capture = ten_seconds_captured();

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

  const auto records_dir = data_dir / "steps";  // apart from the engine's own files below
  Records records{core::diag::Diag::create(records_dir), core::history::History::load(records_dir, true)};
  Steps steps;
  one_pass(steps, capture, *vad, *model, settings, dict, threads, hold, records);  // warm-up
  steps = {};
  for (int i = 0; i < runs; ++i)
    one_pass(steps, capture, *vad, *model, settings, dict, threads, hold, records);

  auto host = stereo_host();
  core::Core engine = dictation_engine(model_path, data_dir, threads, host);
  std::vector<double> whole;
  engine_pass(engine, *host, capture, hold);  // warm-up
  for (int i = 0; i < runs; ++i) whole.push_back(engine_pass(engine, *host, capture, hold));
  std::filesystem::remove_all(data_dir);

  const double others = median(steps.convert) + median(steps.levels) + median(steps.guard) +
                        median(steps.rules) + median(steps.history) + median(steps.log);
  std::printf(
      "release to text: shape=%s audio=10.0 s captured at 48 kHz stereo threads=%d runs=%d (medians; %s)\n",
      shape.c_str(), threads, runs, load_average().c_str());
  row("conversion", steps.convert);
  row("levels", steps.levels);
  row("vad", steps.vad);
  row("recognition", steps.recognise);
  row("guardrails", steps.guard);
  row("rules", steps.rules);
  row("history", steps.history);
  row("log lines", steps.log);
  row("total", steps.total);
  std::printf("  all but vad and recognition %.3f ms (target <= 5 ms)\n", others);
  // Its own recognition and VAD vary run to run by more than the other steps take together,
  // so the whole is printed as measured, not less the medians of the separate runs.
  std::printf("  engine run_pipeline, whole  %9.3f ms\n", median(whole));
  return 0;
}
