// The silent decode a press runs on its new state must leave nothing behind: the
// transcription on that state is the one a fresh state gives, stopped or finished.

#include <orvane/core/stt.hpp>
#include "support/temp_dir.hpp"
#include "support/wav_fixture.hpp"

#include <random_model/random_model.hpp>

#include <gtest/gtest.h>
#include <whisper.h>

#include <chrono>
#include <thread>

using namespace orvane_core;

namespace {

const std::string kData = ORVANE_TEST_DATA;

}  // namespace

TEST(SttWarmUp, AWarmedStateTranscribesAsAFreshOne) {
  // Random weights make the text noise, but noise a state's history would change.
  orvane_test::TempDir dir("orvane-warm");
  const auto model = dir.path() / "random-tiny.bin";
  ASSERT_TRUE(orvane_tools::write_random_model(kData + "/models/for-tests-ggml-tiny.bin", model, 7));
  // Few tokens keep it quick; the fallback temperatures stay on, so the sampler is in play.
  auto s = stt::WhisperStt::load(model, [](whisper_full_params& p) { p.max_tokens = 6; });
  ASSERT_TRUE(s.has_value()) << s.error().display();
  const std::vector<float> pcm = orvane_test::read_pcm16_wav(kData + "/audio/jfk.wav");

  auto fresh = s->transcribe_measured(pcm, 2, "en", std::nullopt);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().display();
  ASSERT_FALSE(fresh->text.empty());

  s->prepare(2);  // released at once: the silent decode is stopped after its encoder pass
  auto stopped = s->transcribe_measured(pcm, 2, "en", std::nullopt);
  s->prepare(2);
  std::this_thread::sleep_for(std::chrono::seconds(4));  // long enough to finish, on this model
  auto finished = s->transcribe_measured(pcm, 2, "en", std::nullopt);
  for (const auto* m : {&stopped, &finished}) {
    ASSERT_TRUE(m->has_value()) << (*m).error().display();
    EXPECT_EQ((*m)->text, fresh->text);
    EXPECT_EQ((*m)->min_no_speech, fresh->min_no_speech);
    EXPECT_EQ((*m)->max_no_speech, fresh->max_no_speech);
  }
}

TEST(SttWarmUp, APressWarmsUpWhileTheHoldsUsuallyOutlastIt) {
  struct Case {
    std::vector<double> holds;
    std::optional<double> warm_up;
    bool warm;
  };
  const Case cases[] = {
      {{}, std::nullopt, true},       // nothing known yet
      {{}, 800.0, true},              // the first dictation decides
      {{300.0}, std::nullopt, true},  // no warm-up timed yet
      {{3000.0}, 800.0, true},
      {{300.0}, 800.0, false},  // a release would wait for the rest of it
      {{800.0}, 800.0, true},   // done just in time
      {{300.0, 4000.0, 5000.0}, 800.0, true},
      {{300.0, 400.0, 5000.0}, 800.0, false},
      {{5000.0, 400.0, 300.0, 200.0, 6000.0}, 800.0, false},  // order does not matter
      {{5000.0, 400.0, 900.0, 200.0, 6000.0}, 800.0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stt::worth_warming_up(c.holds, c.warm_up), c.warm)
        << c.holds.size() << " holds, warm-up " << c.warm_up.value_or(-1);
}
