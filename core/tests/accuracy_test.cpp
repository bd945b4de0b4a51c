/*
 * Tests the accuracy tables. accuracy::expected returns the error band and the labelled sentence
 * for a language on a speech model class. accuracy::upgrade_from picks the next model worth
 * downloading for a given machine and says whether the result stays rough. The machine() helper
 * builds hardware profiles that differ only in memory, processor class and GPU. The table cases
 * compare the chosen model id, the rough flag and the full English sentence together. Further
 * cases inspect how the step fits the machine: its speed against the target and the memory budget.
 */
#include <orvane/core/accuracy.hpp>

#include <gtest/gtest.h>

using namespace orvane_core;
using accuracy::Band;
using accuracy::Fit;
using models::SttClass;

namespace {
// Every profile has 8 logical cores, so the upgrade choices in these cases vary only with RAM in
// MiB, processor class and GPU.
models::HardwareProfile machine(std::uint32_t ram, std::uint8_t cpu, bool gpu) {
  models::HardwareProfile p;
  p.ram_mb = ram;
  p.logical_cores = 8;
  p.cpu_class = cpu;
  p.gpu = gpu;
  return p;
}
}  // namespace

TEST(Accuracy, ExpectationCellsAndLabels) {
  const auto urdu = accuracy::expected(Language::Urdu, SttClass::Small);
  // The expectation holds its basis, its band, and a low and high word error rate; Urdu on Small
  // spans 34 to 44.
  EXPECT_EQ(urdu, (accuracy::Expectation{accuracy::Basis::OwnDictation, Band::Rough, 34, 44}));
  EXPECT_EQ(
      urdu.label(Language::Urdu),
      "Urdu: rough on this model, about 34 to 44% word error rate (measured on our own dictation recordings). "
      "A larger model or your own cloud endpoint is recommended.");
  EXPECT_EQ(accuracy::expected(Language::English, SttClass::LargeTurbo).wer_low, 6);
  EXPECT_EQ(
      accuracy::expected(Language::French, SttClass::Base).label(Language::French),
      "French: usable for drafting, about 31% of words may need a quick fix (measured on read speech; expect a "
      "little worse when dictating). A larger model or your own cloud endpoint does better.");
}

// Each case lists the model expected as the step, with an empty string meaning no step is offered,
// along with the rough flag and the exact sentence.
TEST(Accuracy, UpgradeAdvice) {
  struct Case {
    const char* label;
    Language lang;
    SttClass current;
    models::HardwareProfile m;
    const char* model;  // empty: no step
    bool stays_rough;
    const char* sentence;
  };
  const Case cases[] = {
      {"english medium: stay", Language::English, SttClass::Medium, machine(16384, 3, false), "", false,
       "English: nothing larger measurably improves this, so stay where you are."},
      {"english tiny: stay", Language::English, SttClass::Tiny, machine(16384, 3, false), "", false,
       "English: nothing larger measurably improves this, so stay where you are."},
      {"french fast cpu", Language::French, SttClass::Tiny, machine(16384, 3, false), "whisper-small", false,
       "French: whisper-small takes this from about 43% to about 16% word error rate, a 465 MB download."},
      {"french mid cpu", Language::French, SttClass::Tiny, machine(16384, 2, false), "whisper-base", false,
       "French: whisper-base takes this from about 43% to about 31% word error rate, a 141 MB download."},
      {"arabic slow cpu", Language::Arabic, SttClass::Base, machine(8192, 1, false), "whisper-medium-q5",
       true,
       "Arabic: whisper-medium-q5 takes this from about 47% to about 19% word error rate, a 514 MB download. It runs "
       "at about 38.8 seconds per 10 seconds of speech on this machine, against a 6 second target, so dictation "
       "will feel slower. Until then, your own cloud endpoint is the reliable route."},
      {"bengali", Language::Bengali, SttClass::Small, machine(32768, 3, true), "", true,
       "Bengali: no model we ship reaches usable quality here, so your own cloud endpoint is the honest option."},
      {"urdu small, no gpu", Language::Urdu, SttClass::Small, machine(16384, 3, false),
       "whisper-large-v3-turbo-q5", true,
       "Urdu: whisper-large-v3-turbo-q5 takes this from about 34% to about 14% on Urdu alone, with mixed Urdu and "
       "English unchanged at about 44%, a 547 MB download. It needs GPU acceleration, which this build does not "
       "have yet, so it is not offered on processor alone. Until then, your own cloud endpoint is the reliable "
       "route."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto up = accuracy::upgrade_from(c.lang, c.current, c.m);
    // A missing step is compared as the empty string, matching the "" entries in the table.
    EXPECT_EQ(up.step ? up.step->model_id : std::string(), c.model);
    EXPECT_EQ(up.stays_rough, c.stays_rough);
    EXPECT_EQ(up.label(c.lang, c.current), c.sentence);
  }
  // Arabic on a slow processor with 8192 MiB is offered a step that fits but runs slowly, against
  // a 6 second target.
  const auto arabic = accuracy::upgrade_from(Language::Arabic, SttClass::Base, machine(8192, 1, false));
  EXPECT_EQ(arabic.step->fit, Fit::Slow);
  EXPECT_FLOAT_EQ(arabic.step->target_seconds, 6.0f);
}

// With 4096 MiB, the one model that improves the band cannot fit in memory, so it is still named
// but marked NoMemory with no speed figure.
TEST(Accuracy, MemoryBudgetDecidesNoMemory) {
  // 4096 MiB leaves 1250 for speech: medium (and above) cannot run.
  const auto up = accuracy::upgrade_from(Language::Hindi, SttClass::Small, machine(4096, 3, true));
  ASSERT_TRUE(up.step.has_value());
  // LargeTurbo is the one candidate that lifts Hindi's band, so it is the one named even though it
  // cannot fit.
  EXPECT_EQ(up.step->stt_class, SttClass::LargeTurbo);  // the one candidate that improves the band
  EXPECT_EQ(up.step->fit, Fit::NoMemory);
  // No timing is given when the model cannot fit, so seconds_per_10s stays at zero.
  EXPECT_EQ(up.step->seconds_per_10s, 0.0f);
  EXPECT_TRUE(up.stays_rough);
}
