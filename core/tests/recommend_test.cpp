/*
 * Tests for hardware-based model recommendation. They cover how much memory the speech model may
 * use beside the cleanup language model, the ordered ladder of speech models for a language need,
 * the chosen model with its reason text, cleanup model and quality label, the say() passthrough
 * for texts, and the CPU benchmark that classifies a machine by the shortest of three
 * transcription runs. The expected reason strings are compared word for word with what recommend()
 * returns. The benchmark takes injected transcribe and clock callables, so run times are scripted
 * exactly.
 */
#include <orvane/core/recommend.hpp>

#include <orvane/core/i18n.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <expected>

using namespace orvane_core;
using namespace orvane_core::models;

namespace {

// Builds a profile from the RAM in MiB, a fixed 8 in the second field, the CPU class and the GPU
// flag.
HardwareProfile machine(std::uint32_t ram, std::uint8_t cls, bool gpu = false) { return {ram, 8, cls, gpu}; }

std::vector<std::string_view> ids(const std::vector<const ModelEntry*>& rows) {
  std::vector<std::string_view> out;
  for (const ModelEntry* r : rows) out.push_back(r->id);
  return out;
}

constexpr std::string_view kGpu =
    "your graphics hardware runs the most accurate model faster than the processor runs a small one";
constexpr std::string_view kFast = "this machine measured fast enough for the larger, more accurate model";
constexpr std::string_view kLatency = "the most accurate model that still keeps dictation quick here";
constexpr std::string_view kResponsive =
    "chosen to stay responsive on this machine; a faster CPU or more memory would allow a more accurate model";
constexpr std::string_view kFloor =
    "this machine is below the supported memory floor; running the smallest model available";

}  // namespace

TEST(Recommend, MemoryBudgetAndCleanupChoice) {
  struct Case {
    std::uint32_t ram;
    std::uint8_t cls;
    std::uint32_t budget;
  };
  // The rows fit half the RAM, minus 250, minus the chosen cleanup model's RAM. Example: 16384 / 2
  // - 250 - 4389 = 3553. At 9277 MiB the smaller cleanup model is used: 4638 - 250 - 1973 = 2415.
  // From 4096 MiB down the budget is a flat 1250, and up to 4445 MiB no cleanup model is
  // subtracted (2222 - 250 = 1972).
  const Case budgets[] = {
      {0, 0, 1250},
      {4096, 0, 1250},
      {4097, 0, 1798},
      {4445, 0, 1972},
      {4446, 2, 0},
      {8192, 0, 1873},
      {16384, 3, 3553},
      {9278, 3, 0},
      {9277, 3, 2415},
      {4600, 0, 77},
      {0xFFFFFFFFu, 3, 0xFFFFFFFFu / 2 - 250 - 4389},
  };
  for (const Case& c : budgets)
    EXPECT_EQ(ram_available_for_stt(machine(c.ram, c.cls)), c.budget) << c.ram << " MiB class " << int(c.cls);

  // Only class 3 with at least 9278 MiB gets the larger cleanup model. At 9277 MiB, or with a
  // lower class at any RAM, the smaller one is chosen.
  EXPECT_EQ(cleanup_choice(machine(9277, 3)), "qwen3-1.7b-q4");
  EXPECT_EQ(cleanup_choice(machine(9278, 3)), "qwen3-4b-q4");
  EXPECT_EQ(cleanup_choice(machine(32768, 2)), "qwen3-1.7b-q4");
  EXPECT_EQ(cleanup_choice(machine(32768, 0)), "qwen3-1.7b-q4");
}

TEST(Recommend, AutoLaddersByNeedAndHardware) {
  using V = std::vector<std::string_view>;
  const auto en = LanguageNeed::EnglishOnly;
  const auto multi = LanguageNeed::Multilingual;
  struct Case {
    HardwareProfile p;
    LanguageNeed need;
    V ladder;
  };
  // With a GPU, a multilingual need starts the ladder at the largest turbo model, then steps down
  // through small, base and tiny variants.
  const V multi_gpu = {"whisper-large-v3-turbo-q5", "whisper-small",  "whisper-small-q5", "whisper-base",
                       "whisper-base-q5",           "whisper-tiny-q5"};
  // Each ladder keeps its order after models over the memory budget are removed. An empty ladder
  // means nothing fits, as with the 77 MiB budget at 4600 MiB.
  const Case cases[] = {
      {machine(32768, 1), en, {"whisper-base-en"}},
      {machine(32768, 3), en, {"whisper-base-en"}},
      {machine(4096, 0, true), en, {"whisper-small", "whisper-base-en"}},
      {machine(32768, 0, true), en, {"whisper-medium-q5", "whisper-small", "whisper-base-en"}},
      {machine(32768, 1, true), multi, multi_gpu},
      {machine(32768, 3),
       multi,
       {"whisper-small", "whisper-small-q5", "whisper-base", "whisper-base-q5", "whisper-tiny-q5"}},
      {machine(32768, 0), multi, {"whisper-base", "whisper-base-q5", "whisper-tiny-q5"}},
      {machine(32768, 2), multi, {"whisper-base", "whisper-base-q5", "whisper-tiny-q5"}},
      {machine(32768, 1), multi, {"whisper-base-q5", "whisper-tiny-q5"}},
      {machine(32768, 7), multi, {"whisper-base-q5", "whisper-tiny-q5"}},
      // filtered by the budget, order kept (900 MiB here)
      {machine(6246, 2, true),
       multi,
       {"whisper-small-q5", "whisper-base", "whisper-base-q5", "whisper-tiny-q5"}},
      {machine(4600, 0, true), multi, {}},
      {machine(4446, 2), en, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids(auto_order(c.p, c.need)), c.ladder)
        << c.p.ram_mb << " class " << int(c.p.cpu_class) << " gpu " << c.p.gpu;
}

TEST(Recommend, PicksModelReasonQualityAndCleanup) {
  const auto en = LanguageNeed::EnglishOnly;
  const auto multi = LanguageNeed::Multilingual;
  using Q = Quality;
  struct Case {
    HardwareProfile p;
    LanguageNeed need;
    Recommendation want;
  };
  // Quality is Fallback whenever the first fitting rung is a tiny model or the CPU class is 1. The
  // floor reason appears when nothing fits the budget and the smallest model is used anyway.
  const Case cases[] = {
      {machine(8192, 0), en, {"whisper-base-en", kLatency, "qwen3-1.7b-q4", Q::Recommended}},
      {machine(16384, 3, true), multi, {"whisper-large-v3-turbo-q5", kGpu, "qwen3-4b-q4", Q::Recommended}},
      {machine(16384, 3), multi, {"whisper-small", kFast, "qwen3-4b-q4", Q::Recommended}},
      {machine(8192, 1), multi, {"whisper-base-q5", kResponsive, "qwen3-1.7b-q4", Q::Fallback}},
      {machine(4096, 0, true), en, {"whisper-small", kGpu, std::nullopt, Q::Recommended}},
      {machine(4600, 0), en, {"whisper-tiny-q5", kFloor, std::nullopt, Q::Fallback}},
      {machine(4600, 3, true), multi, {"whisper-tiny-q5", kFloor, std::nullopt, Q::Fallback}},
      // the first fitting rung is Tiny: a fallback even with a GPU
      {machine(5320, 2, true), multi, {"whisper-tiny-q5", kResponsive, "qwen3-1.7b-q4", Q::Fallback}},
      {machine(8192, 0), multi, {"whisper-base", kLatency, "qwen3-1.7b-q4", Q::Recommended}},
      {machine(4445, 2), en, {"whisper-base-en", kLatency, std::nullopt, Q::Recommended}},
      {machine(8192, 3), en, {"whisper-base-en", kFast, "qwen3-1.7b-q4", Q::Recommended}},
      {machine(8192, 1), en, {"whisper-base-en", kResponsive, "qwen3-1.7b-q4", Q::Fallback}},
  };
  for (const Case& c : cases) {
    const Recommendation r = recommend(c.p, c.need);
    SCOPED_TRACE(::testing::Message() << c.p.ram_mb << " class " << int(c.p.cpu_class) << " gpu " << c.p.gpu);
    EXPECT_EQ(r.id, c.want.id);
    EXPECT_EQ(r.reason, c.want.reason);
    EXPECT_EQ(r.cleanup, c.want.cleanup);
    EXPECT_EQ(r.quality, c.want.quality);
    // Every recommended id must exist in the catalog.
    EXPECT_NE(find(r.id), nullptr);
  }
}

TEST(Recommend, SaySpeaksKnownTextsAndPassesOthers) {
  // Sets English so the label and say texts below are the English strings.
  i18n::set_language("en", {});
  EXPECT_EQ(label(Quality::Recommended), "recommended for your machine");
  EXPECT_EQ(label(Quality::Fallback), "fallback for limited hardware, accuracy is noticeably lower");
  EXPECT_EQ(label(Quality::Slow), "slow on this machine, better with a faster CPU or GPU");
  for (std::string_view t : {label(Quality::Recommended), label(Quality::Slow), kGpu, kFloor})
    EXPECT_EQ(say(t), t);
  EXPECT_EQ(say(""), "");
  EXPECT_EQ(say("recommended for your machine "), "recommended for your machine ");
  // Texts not known exactly, even ones differing by a trailing space, come back unchanged.
  EXPECT_EQ(say("anything else"), "anything else");
}

TEST(CpuBenchmark, SampleIsTheFixedSweep) {
  const std::vector<float> a = hardware::bench_sample();
  // The sample must be identical on every call, so the benchmark input is deterministic.
  ASSERT_EQ(a.size(), 16000u);
  EXPECT_EQ(a, hardware::bench_sample());
  for (float s : a) {
    EXPECT_GE(s, -0.4f);
    EXPECT_LE(s, 0.4f);
  }
  // First sample: tone 0, noise from one step of the generator.
  const std::uint32_t state = 0x12345678u * 1664525u + 1013904223u;
  EXPECT_FLOAT_EQ(a[0], (static_cast<float>(state >> 16) / 32768.0f - 1.0f) * 0.05f);
  // Not silence: the sweep carries most of the energy.
  double energy = 0;
  for (float s : a) energy += double(s) * s;
  // The RMS level above 0.2 shows the sweep carries most of the energy, not the small noise.
  EXPECT_GT(std::sqrt(energy / a.size()), 0.2);
}

TEST(CpuBenchmark, KeepsTheShortestOfThreeRunsAndClassifies) {
  struct Case {
    std::vector<int> run_ms;
    std::uint8_t cls;
    std::int64_t kept_ms;
  };
  // A kept run of 900 ms or less gives class 3, up to 2200 ms gives class 2, and longer gives
  // class 1. Each case keeps the shortest of the three runs.
  const Case cases[] = {
      {{1500, 900, 1200}, 3, 900},   {{901, 950, 3000}, 2, 901}, {{2200, 2300, 2400}, 2, 2200},
      {{5000, 2201, 2900}, 1, 2201}, {{0, 0, 0}, 3, 0},
  };
  for (const Case& c : cases) {
    std::chrono::steady_clock::time_point now{};
    std::size_t calls = 0;
    std::size_t seen = 0;
    auto clock = [&] { return now; };
    auto transcribe = [&](std::span<const float> pcm) {
      seen = pcm.size();
      // The extra 999 µs tests that durations are truncated to whole milliseconds before
      // classifying, so 900.999 ms still counts as 900.
      now += std::chrono::milliseconds(c.run_ms[calls++]) + std::chrono::microseconds(999);
    };
    const auto [cls, took] = hardware::benchmark_cpu(transcribe, clock);
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(seen, 16000u);
    EXPECT_EQ(cls, c.cls) << c.kept_ms;
    // whole milliseconds round down, so 900.999 ms is still class 3
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), c.kept_ms);
  }
  EXPECT_EQ(hardware::cpu_class_for(900), 3);
  EXPECT_EQ(hardware::cpu_class_for(901), 2);
  EXPECT_EQ(hardware::cpu_class_for(2201), 1);
}

TEST(CpuBenchmark, AFailingCallbackMeasuresFast) {
  int calls = 0;
  auto failing = [&](std::span<const float>) -> std::expected<std::string, std::string> {
    ++calls;
    return std::unexpected("no model");
  };
  // Uses the real clock. Failing runs still count as three calls and end almost at once, so the
  // result is class 3.
  const auto [cls, took] = hardware::benchmark_cpu(failing);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(cls, 3);
  EXPECT_LT(took, std::chrono::milliseconds(900));
}
