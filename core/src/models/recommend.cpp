/*
 * Chooses a speech model and a cleanup model for a hardware profile, and grades the choice. A
 * ladder of model ids is picked from the language need, whether there is a GPU, and the CPU class.
 * The ladder is then filtered through find() against a memory budget, which is RAM minus the
 * cleanup model's share. recommend() takes the first model that survives and derives a quality and
 * a reason text from its SttClass and the CPU class. The hardware functions produce the CPU class
 * those rules read, by timing a transcription callback on a synthetic one-second clip.
 */
#include <orvane/core/recommend.hpp>

#include <orvane/core/audio_input.hpp>
#include <orvane/core/i18n.hpp>

#include <array>
#include <cmath>

namespace orvane_core::models {
namespace {

// Pairs a translation key with its English text. Functions here return the English text, and say()
// matches on it to find the key.
struct Text {
  std::string_view key;
  std::string_view english;
};

constexpr Text kRecommended{"model.quality.recommended", "recommended for your machine"};
constexpr Text kFallback{"model.quality.fallback",
                         "fallback for limited hardware, accuracy is noticeably lower"};
constexpr Text kSlow{"model.quality.slow", "slow on this machine, better with a faster CPU or GPU"};
constexpr Text kGpu{
    "model.reason.gpu",
    "your graphics hardware runs the most accurate model faster than the processor runs a small one"};
constexpr Text kFast{"model.reason.fast",
                     "this machine measured fast enough for the larger, more accurate model"};
constexpr Text kLatency{"model.reason.latency",
                        "the most accurate model that still keeps dictation quick here"};
constexpr Text kResponsive{
    "model.reason.responsive",
    "chosen to stay responsive on this machine; a faster CPU or more memory would allow a "
    "more accurate model"};
constexpr Text kFloor{
    "model.reason.floor",
    "this machine is below the supported memory floor; running the smallest model available"};

// say() only looks texts up here, so a Text left out of this array is never translated.
constexpr std::array kSayable{kRecommended, kFallback, kSlow, kGpu, kFast, kLatency, kResponsive, kFloor};

using Ladder = std::span<const std::string_view>;
// Each ladder lists model ids from most to least preferred. auto_order keeps that order and drops
// ids that find() does not know or that exceed the budget.
constexpr std::string_view kEnCpu[] = {"whisper-base-en"};
constexpr std::string_view kEnGpuSmall[] = {"whisper-small", "whisper-base-en"};
constexpr std::string_view kEnGpu[] = {"whisper-medium-q5", "whisper-small", "whisper-base-en"};
constexpr std::string_view kMultiGpu[] = {"whisper-large-v3-turbo-q5", "whisper-small",
                                          "whisper-small-q5",          "whisper-base",
                                          "whisper-base-q5",           "whisper-tiny-q5"};
constexpr std::string_view kMultiFast[] = {"whisper-small", "whisper-small-q5", "whisper-base",
                                           "whisper-base-q5", "whisper-tiny-q5"};
constexpr std::string_view kMultiMid[] = {"whisper-base", "whisper-base-q5", "whisper-tiny-q5"};
constexpr std::string_view kMultiSlow[] = {"whisper-base-q5", "whisper-tiny-q5"};

// English-only without a GPU always gets kEnCpu, whatever the RAM. With a GPU, 4096 MB gets
// kEnGpuSmall and 4097 MB gets kEnGpu. Multilingual without a GPU maps cpu_class 3 to kMultiFast,
// 0 or 2 to kMultiMid, and any other value (including 1) to kMultiSlow.
Ladder ladder(const HardwareProfile& p, LanguageNeed need) {
  if (need == LanguageNeed::EnglishOnly) {
    if (!p.gpu) return kEnCpu;
    return p.ram_mb <= 4096 ? Ladder(kEnGpuSmall) : Ladder(kEnGpu);
  }
  if (p.gpu) return kMultiGpu;
  if (p.cpu_class == 3) return kMultiFast;
  if (p.cpu_class == 0 || p.cpu_class == 2) return kMultiMid;
  return kMultiSlow;
}

}  // namespace

std::string_view label(Quality q) {
  switch (q) {
    case Quality::Recommended: return kRecommended.english;
    case Quality::Fallback: return kFallback.english;
    case Quality::Slow: return kSlow.english;
  }
  // Reached only for a value outside the three enumerators.
  return kRecommended.english;
}

std::string_view cleanup_choice(const HardwareProfile& p) {
  // Both conditions are needed: for example, 16 GB with cpu_class 2 still gets the 1.7b model.
  return p.ram_mb > 9277 && p.cpu_class == 3 ? "qwen3-4b-q4" : "qwen3-1.7b-q4";
}

// Up to 4096 MB the budget is a flat 1250 MB. Up to 4445 MB it is half the RAM minus 250, with
// nothing reserved for cleanup; for example, 4400 gives 1950. This matches recommend(), which only
// picks a cleanup model above 4445. Larger machines also subtract the cleanup model's ram_mb. The
// arithmetic is done in int64 and clamped at 0, so a large cleanup model cannot wrap the unsigned
// result.
std::uint32_t ram_available_for_stt(const HardwareProfile& p) {
  const std::int64_t ram = p.ram_mb;
  if (ram <= 4096) return 1250;
  if (ram <= 4445) return static_cast<std::uint32_t>(ram / 2 - 250);
  const ModelEntry* llm = find(cleanup_choice(p));
  const std::int64_t left = ram / 2 - 250 - static_cast<std::int64_t>(llm ? llm->ram_mb : 0);
  return left < 0 ? 0 : static_cast<std::uint32_t>(left);
}

std::vector<const ModelEntry*> auto_order(const HardwareProfile& p, LanguageNeed need) {
  const std::uint32_t budget = ram_available_for_stt(p);
  std::vector<const ModelEntry*> out;
  for (std::string_view id : ladder(p, need))
    if (const ModelEntry* row = find(id); row && row->ram_mb <= budget) out.push_back(row);
  return out;
}

Recommendation recommend(const HardwareProfile& p, LanguageNeed need) {
  std::optional<std::string_view> cleanup;
  if (p.ram_mb > 4445) cleanup = cleanup_choice(p);
  const auto order = auto_order(p, need);
  // When no ladder entry fits the budget, the smallest model is returned by id without a find()
  // check, and no cleanup model is returned even when RAM selected one.
  if (order.empty()) return {"whisper-tiny-q5", kFloor.english, std::nullopt, Quality::Fallback};

  const ModelEntry& pick = *order.front();
  // An entry without a class counts as Tiny, so it is graded Fallback.
  const SttClass c = pick.stt_class.value_or(SttClass::Tiny);
  std::string_view reason;
  Quality quality = Quality::Recommended;
  // Tiny is Fallback on any machine. A GPU makes any larger model Recommended with the GPU reason.
  // On class 1, Small or Medium is Slow, and Base is Fallback. On class 3, only Medium is Slow. On
  // other classes, Small and Medium are Slow. For example, a class 2 multilingual CPU walks
  // kMultiMid, gets whisper-base if it fits, and stays Recommended.
  if (c == SttClass::Tiny) {
    quality = Quality::Fallback;
    reason = kResponsive.english;
  } else if (p.gpu) {
    reason = kGpu.english;
  } else if (p.cpu_class == 1) {
    if (c == SttClass::Small || c == SttClass::Medium) quality = Quality::Slow;
    if (c == SttClass::Base) {
      quality = Quality::Fallback;
      reason = kResponsive.english;
    }
  } else if (p.cpu_class == 3) {
    if (c == SttClass::Medium) quality = Quality::Slow;
  } else if (c == SttClass::Small || c == SttClass::Medium) {
    quality = Quality::Slow;
  }
  // Only the Tiny and class-1 Base branches set a reason themselves; every other case gets one
  // here.
  if (reason.empty()) reason = p.cpu_class == 3 ? kFast.english : kLatency.english;
  return {pick.id, reason, cleanup, quality};
}

// Only text equal to one of the kSayable English constants is translated; any other text comes
// back unchanged.
std::string say(std::string_view text) {
  for (const Text& t : kSayable)
    if (t.english == text) return i18n::tr(t.key, t.english);
  return std::string(text);
}

}  // namespace orvane_core::models

namespace orvane_core::hardware {

// Builds one second at the speech rate: a tone whose pitch rises over the clip, plus faint noise
// from a fixed-seed linear congruential generator. Every call therefore yields the same samples,
// so benchmark runs are comparable. The noise lies in [-1, 1), so each sample stays below 0.4 in
// magnitude.
std::vector<float> bench_sample() {
  std::vector<float> out(audio::kSpeechSampleRate);
  std::uint32_t state = 0x12345678u;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(audio::kSpeechSampleRate);
    const float tone = std::sin(t * ((t * 3000.0f + 200.0f) * 6.2831855f));
    state = state * 1664525u + 1013904223u;
    const float noise = static_cast<float>(state >> 16) / 32768.0f - 1.0f;
    out[i] = noise * 0.05f + tone * 0.35f;
  }
  return out;
}

// For example, 900 ms gives class 3, 901 to 2200 ms gives class 2, and anything slower gives class
// 1. This function never returns 0.
std::uint8_t cpu_class_for(std::uint64_t ms) { return ms <= 900 ? 3 : ms <= 2200 ? 2 : 1; }

std::pair<std::uint8_t, std::chrono::nanoseconds> benchmark_cpu(const Transcribe& transcribe,
                                                                const Clock& clock) {
  // An empty Clock falls back to steady_clock, which lets tests inject times.
  const auto now = [&] { return clock ? clock() : std::chrono::steady_clock::now(); };
  const std::vector<float> clip = bench_sample();
  std::optional<std::chrono::nanoseconds> shortest;
  // Keeps the shortest of three runs, so a single slow run does not lower the class. Without a
  // transcribe callback the runs time nothing and come out at class 3.
  for (int run = 0; run < 3; ++run) {
    const auto start = now();
    if (transcribe) transcribe(clip);
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(now() - start);
    if (!shortest || took < *shortest) shortest = took;
  }
  // shortest is always set after the loop. A negative span from an injected clock is treated as 0
  // ms.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*shortest).count();
  return {cpu_class_for(ms < 0 ? 0 : static_cast<std::uint64_t>(ms)), *shortest};
}

}  // namespace orvane_core::hardware
