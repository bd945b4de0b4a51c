// Voice activity fed while the recording grows must decide exactly as one call over the
// whole recording: the same probabilities, verdict and speech spans (what a trim keeps).
#include <orvane/core/vad.hpp>

#include "support/temp_dir.hpp"
#include "support/wav_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

using namespace orvane_core;

namespace {

const std::string kData = ORVANE_TEST_DATA;

std::vector<float> noise(std::size_t n, float amplitude) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> d(-amplitude, amplitude);
  std::vector<float> v(n);
  for (float& s : v) s = d(gen);
  return v;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Fed in blocks of `block`, all but the last `rest` samples, which the end gets.
std::expected<vad::Verdict, std::string> streamed(vad::Vad& v, std::span<const float> pcm, std::size_t block,
                                                  std::size_t rest) {
  v.restart();
  const std::size_t fed = pcm.size() > rest ? pcm.size() - rest : 0;
  for (std::size_t at = 0; at < fed; at += block)
    if (auto r = v.feed(pcm.subspan(at, std::min(block, fed - at))); !r) return std::unexpected(r.error());
  return v.finish(pcm.subspan(fed));
}

void expect_same(const vad::Verdict& whole, const vad::Verdict& piece, const std::string& label) {
  EXPECT_EQ(whole.max_prob, piece.max_prob) << label;
  EXPECT_EQ(whole.segments, piece.segments) << label;
  EXPECT_EQ(whole.speech_ms, piece.speech_ms) << label;
  EXPECT_EQ(whole.speech, piece.speech) << label;
  EXPECT_EQ(whole.spans, piece.spans) << label;
}

}  // namespace

TEST(VadStream, FedPieceByPieceDecidesAsTheWholeRecording) {
  const orvane_test::TempDir temp("orvane-vad-stream");
  auto v = vad::Vad::open(temp.path());
  ASSERT_TRUE(v.has_value()) << v.error();
  const auto jfk = orvane_test::read_pcm16_wav(kData + "/audio/jfk.wav");
  ASSERT_GT(jfk.size(), 16000u * 10);
  const std::vector<float> head(jfk.begin(), jfk.begin() + 16000 * 3);
  const std::vector<float> silence(16000 * 2, 0.0f);
  const struct {
    const char* label;
    std::vector<float> pcm;
    bool speech;
  } cases[] = {
      {"speech", jfk, true},
      {"silence", std::vector<float>(16000 * 3, 0.0f), false},
      {"noise", noise(16000 * 3 + 123, 0.05f), false},
      // two utterances apart: segments closed, padded and kept apart
      {"speech, silence, speech", joined({head, silence, head}), true},
      {"shorter than a frame", std::vector<float>(300, 0.0f), false},
  };
  // 30 ms blocks as the engine reads them, blocks that straddle frames, one frame exactly,
  // and an end that holds more than a frame.
  const std::pair<std::size_t, std::size_t> feeds[] = {{480, 100}, {1000, 0}, {512, 512}, {7, 2000}};
  for (const auto& c : cases) {
    auto whole = v->verdict(c.pcm);
    ASSERT_TRUE(whole.has_value()) << c.label << ": " << whole.error();
    EXPECT_EQ(whole->speech, c.speech) << c.label;
    EXPECT_EQ(whole->spans.size(), static_cast<std::size_t>(whole->segments)) << c.label;
    for (const auto& [block, rest] : feeds) {
      auto piece = streamed(*v, c.pcm, block, rest);
      ASSERT_TRUE(piece.has_value()) << c.label << ": " << piece.error();
      expect_same(*whole, *piece, std::string(c.label) + " block " + std::to_string(block));
    }
  }
}

TEST(VadStream, RestartForgetsTheRecordingBefore) {
  const orvane_test::TempDir temp("orvane-vad-restart");
  auto v = vad::Vad::open(temp.path());
  ASSERT_TRUE(v.has_value()) << v.error();
  const auto jfk = orvane_test::read_pcm16_wav(kData + "/audio/jfk.wav");
  const std::vector<float> silence(16000 * 2, 0.0f);
  // Speech left half fed, then a silent recording: nothing of the speech may carry over.
  ASSERT_TRUE(v->feed(std::span(jfk).first(16000 * 4)).has_value());
  auto quiet = streamed(*v, silence, 480, 0);
  ASSERT_TRUE(quiet.has_value());
  auto whole = v->verdict(silence);
  ASSERT_TRUE(whole.has_value());
  expect_same(*whole, *quiet, "silence after speech");
  // And a whole-buffer call in between leaves the next stream as good as new.
  auto speech = streamed(*v, jfk, 480, 0);
  ASSERT_TRUE(speech.has_value());
  auto again = v->verdict(jfk);
  ASSERT_TRUE(again.has_value());
  expect_same(*again, *speech, "speech after a whole call");
}
