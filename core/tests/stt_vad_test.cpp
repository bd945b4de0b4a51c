/*
 * Exercises the speech recogniser and the voice-activity detector against small test models and
 * audio found under ORVANE_TEST_DATA. The recogniser tests cover loading and its errors, the
 * recorded GPU status, clamping of thread counts, the life of a prepared decoding state, joining
 * of segment texts and parsing of GPU lines from the library log. The detector tests cover staging
 * its model file into a directory and verdicts on real speech and on silence. The GPU status is
 * shared by the whole process, so the first test clears it before loading.
 */
#include <orvane/core/stt.hpp>
#include <orvane/core/vad.hpp>
#include "support/temp_dir.hpp"
#include "support/wav_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvane_core;

namespace {

// Root of the test fixtures, fixed at build time; the paths below add models/ and audio/ to it.
const std::string kData = ORVANE_TEST_DATA;

}  // namespace

TEST(Stt, LoadsTestModelAndTranscribesSilence) {
  // Clears the shared GPU status so that the NoGpu check below reflects this load and not an
  // earlier test.
  stt::set_gpu_status({});
  auto s = stt::WhisperStt::load(kData + "/models/for-tests-ggml-tiny.en.bin");
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(stt::gpu_status().kind, stt::GpuStatus::Kind::NoGpu);
  EXPECT_FALSE(s->is_multilingual());
  const std::vector<float> silence(16000, 0.0f);
  // The prompt is only spaces. A buffer of 16000 zero samples is expected to give empty text with
  // both no-speech figures at zero.
  auto m = s->transcribe_measured(silence, 2, "en", "   ");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->text, "");
  EXPECT_EQ(m->min_no_speech, 0.0f);
  EXPECT_EQ(m->max_no_speech, 0.0f);
  // The multilingual model of the same size must report true, where the English-only one reported
  // false.
  auto multi = stt::WhisperStt::load(kData + "/models/for-tests-ggml-tiny.bin");
  ASSERT_TRUE(multi.has_value());
  EXPECT_TRUE(multi->is_multilingual());
}

TEST(Stt, ThreadCountsOutsideTheLibrarysRangeAreClamped) {
  // Each pair is asked, then used: anything below 1 becomes 1, anything above 512 becomes 512, and
  // 1 through 512 pass unchanged, including both int32 extremes.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 1}, {-3, 1}, {INT32_MIN, 1}, {1, 1}, {8, 8}, {512, 512}, {513, 512}, {INT32_MAX, 512}};
  for (const auto& [asked, used] : cases) EXPECT_EQ(stt::usable_threads(asked), used) << asked;

  // The library itself aborts on these; the recogniser must not pass them on.
  auto s = stt::WhisperStt::load(kData + "/models/for-tests-ggml-tiny.en.bin");
  ASSERT_TRUE(s.has_value()) << s.error().display();
  const std::vector<float> silence(16000, 0.0f);
  // Non-positive counts still transcribe, so the clamp is also applied inside transcribe_measured.
  for (const std::int32_t asked : {0, -3})
    EXPECT_TRUE(s->transcribe_measured(silence, asked, "en", {})) << asked;
}

TEST(Stt, PreparedStatesAreUsedOnceAndFreedWhenUnused) {
  auto s = stt::WhisperStt::load(kData + "/models/for-tests-ggml-tiny.en.bin");
  ASSERT_TRUE(s.has_value()) << s.error().display();
  const std::vector<float> silence(16000, 0.0f);
  s->prepare(2);
  s->prepare(2);  // a second call while one is pending starts nothing new
  // This transcription takes the prepared state, leaving none pending.
  ASSERT_TRUE(s->transcribe_measured(silence, 2, "en", std::nullopt).has_value());
  // The next transcription, unprepared, builds its own state.
  ASSERT_TRUE(s->transcribe_measured(silence, 2, "en", std::nullopt).has_value());
  s->prepare(2);
  // The second discard finds nothing pending and must not fail.
  s->discard_prepared();
  s->discard_prepared();
  // A moved model takes its pending state along; dropping one frees it.
  s->prepare(2);
  // The move leaves *s moved-from, and `moved` uses the state that was pending in it.
  stt::WhisperStt moved = std::move(*s);
  ASSERT_TRUE(moved.transcribe_measured(silence, 2, "en", std::nullopt).has_value());
  moved.prepare(2);
  moved = std::move(*s);  // the pending state of `moved` goes first
  auto dropped = stt::WhisperStt::load(kData + "/models/for-tests-ggml-tiny.en.bin");
  ASSERT_TRUE(dropped.has_value());
  // `dropped` leaves scope with a state still pending, so its destructor must free it.
  dropped->prepare(2);
}

TEST(Stt, LoadFailures) {
  // The byte 0xFF makes the path invalid UTF-8, so loading fails on the path alone.
  auto bad = stt::WhisperStt::load(std::string("/tmp/\xff.bin"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().display(), "stt: model path is not valid UTF-8");
  auto missing = stt::WhisperStt::load("/nonexistent/model.bin");
  ASSERT_FALSE(missing.has_value());
  // Only the prefix is fixed; the rest of the message comes from the underlying loader.
  EXPECT_TRUE(missing.error().display().starts_with("stt: model load: "));
}

TEST(Stt, SegmentJoining) {
  using T = std::vector<std::optional<std::string>>;
  // "é" split across two segments: joined bytes decode whole.
  EXPECT_EQ(stt::join_segment_texts(T{"caf\xC3", "\xA9 ok"}).value(), "café ok");
  // One bad segment: only the segments that decode alone are kept.
  EXPECT_EQ(stt::join_segment_texts(T{" one", "\xFF", " two"}).value(), " one two");
  // A missing segment is skipped just like one that fails to decode.
  EXPECT_EQ(stt::join_segment_texts(T{" a", std::nullopt}).value(), " a");
  auto none = stt::join_segment_texts(T{"\xFF", std::nullopt});
  ASSERT_FALSE(none.has_value());
  // When no segment survives, the error counts every segment, here 2.
  EXPECT_EQ(none.error().message(), "all 2 segment(s) failed UTF-8 decode; no usable transcript");
}

TEST(Stt, GpuLinesFromTheLog) {
  using K = stt::GpuStatus::Kind;
  // Only lines that carry this prefix are parsed: "no GPU found" maps to NoGpu, and "using X
  // backend" captures X.
  EXPECT_EQ(stt::gpu_status_from_log("whisper_backend_init_gpu: no GPU found\n")->kind, K::NoGpu);
  auto metal = stt::gpu_status_from_log("whisper_backend_init_gpu: using Metal backend\n");
  ASSERT_TRUE(metal.has_value());
  EXPECT_EQ(metal->backend, "Metal");
  // With two spaces the captured backend name is empty, yet a status is still returned.
  EXPECT_EQ(stt::gpu_status_from_log("whisper_backend_init_gpu: using  backend")->backend, "");
  // A prefixed line in neither form gives no status, and so does the right text under another
  // prefix.
  EXPECT_FALSE(stt::gpu_status_from_log("whisper_backend_init_gpu: device 0").has_value());
  EXPECT_FALSE(stt::gpu_status_from_log("whisper_init: no GPU found").has_value());
}

TEST(Vad, StagesTheModelPrivatelyAndRewritesAnyOtherContent) {
  namespace fs = std::filesystem;
  const orvane_test::TempDir temp("orvane-vad-stage");
  const auto& dir = temp.path();
  // A leftover partial file from an interrupted staging must be gone after stage_model.
  const auto partial = dir / "vad" / "ggml-silero-v6.2.0.partial";
  fs::create_directories(dir / "vad");
  std::ofstream(partial) << "left by a killed start";
  auto p = vad::stage_model(dir);
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(fs::file_size(*p), vad::kModelBytes);
  EXPECT_EQ(fs::status(*p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(partial));
  // Reads the first four bytes of the staged file, so that its content can be compared after
  // tampering.
  const auto head = [&] {
    std::ifstream in(*p, std::ios::binary);
    char h[4] = {};
    in.read(h, 4);
    return std::string(h, 4);
  };
  {  // same size, other content: a broken detector, so it is written again
    std::fstream f(*p, std::ios::in | std::ios::out | std::ios::binary);
    f.write("XXXX", 4);
  }
  // Content is checked, not just size: the overwritten bytes are detected and the model is written
  // again.
  ASSERT_TRUE(vad::stage_model(dir).has_value());
  EXPECT_EQ(head(), "lmgg");
  // A file one byte short is also rewritten and regains its full size.
  fs::resize_file(*p, vad::kModelBytes - 1);
  ASSERT_TRUE(vad::stage_model(dir).has_value());
  EXPECT_EQ(head(), "lmgg");
  EXPECT_EQ(fs::file_size(*p), vad::kModelBytes);

  // A rename that fails (a folder in the way) leaves no partial behind.
  fs::remove(*p);
  // A directory at the target path makes the final rename fail; stage_model must report failure
  // and still remove its partial file.
  fs::create_directories(*p / "in-the-way");
  EXPECT_FALSE(vad::stage_model(dir).has_value());
  EXPECT_FALSE(fs::exists(partial));
}

TEST(Vad, FindsSpeechInRealAudioAndNoneInSilence) {
  const orvane_test::TempDir temp("orvane-vad-open");
  const auto& dir = temp.path();
  // Opening on an empty directory stages the model there itself.
  auto v = vad::Vad::open(dir);
  ASSERT_TRUE(v.has_value()) << v.error();
  const auto pcm = orvane_test::read_pcm16_wav(kData + "/audio/jfk.wav");
  ASSERT_FALSE(pcm.empty());
  auto speech = v->verdict(pcm);
  ASSERT_TRUE(speech.has_value());
  EXPECT_TRUE(speech->speech);
  // These exact figures are tied to this recording and model: 4 segments and over 7000 ms of
  // speech.
  EXPECT_EQ(speech->segments, 4);
  EXPECT_GT(speech->max_prob, 0.5f);
  EXPECT_GT(speech->speech_ms, 7000.0f);
  auto quiet = v->verdict(std::vector<float>(48000, 0.0f));
  ASSERT_TRUE(quiet.has_value());
  EXPECT_FALSE(quiet->speech);
  EXPECT_EQ(quiet->segments, 0);
  EXPECT_EQ(quiet->speech_ms, 0.0f);
}

TEST(Vad, SpeechLengthFromHundredths) {
  // A segment from 50 to 170 hundredths lasts (170 − 50) × 10 = 1200 ms, and an empty list gives
  // 0.
  const std::pair<float, float> one[] = {{50.0f, 170.0f}};
  EXPECT_FLOAT_EQ(vad::speech_ms_of(one), 1200.0f);
  EXPECT_FLOAT_EQ(vad::speech_ms_of({}), 0.0f);
}
