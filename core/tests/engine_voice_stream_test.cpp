// The engine feeds the voice detector while the user speaks and asks it only for the rest
// at the release; whenever the pieces could differ from the whole recording it asks for
// the whole one instead.
#include <orvane/core/engine.hpp>

#include <orvane/core/files.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "support/scripted_recogniser.hpp"
#include "support/temp_dir.hpp"

using namespace orvane_core;
using ::testing::HasSubstr;

namespace {

// Keeps what it is given; its verdicts say which way they were reached.
class RecordingDetector final : public VoiceDetector {
 public:
  // Owned by the test and shared by reference with every detector the engine opens; each member is
  // touched under lock because the engine may call the detector from another thread while the test
  // polls feeds_tried.
  struct Seen {
    std::mutex lock;
    int restarts = 0;
    int wholes = 0;
    std::size_t feeds = 0;  // tried, failed ones too
    std::vector<float> fed;
    std::vector<float> rest;
    bool fail_feed = false;
    std::size_t feeds_tried() {
      std::lock_guard g(lock);
      return feeds;
    }
  };
  explicit RecordingDetector(Seen& seen) : seen_(seen) {}

  // The whole-recording path: counted in wholes and answered with max_prob 0.25, so the log tells
  // it apart from the streamed answer of 0.75.
  std::expected<vad::Verdict, std::string> verdict(std::span<const float>) override {
    std::lock_guard g(seen_.lock);
    ++seen_.wholes;
    return with_prob(0.25f);
  }
  // Clears fed so it holds only what came after the last restart; the test expects one restart
  // when the hold feeds and none otherwise.
  bool restart() override {
    std::lock_guard g(seen_.lock);
    ++seen_.restarts;
    seen_.fed.clear();
    return true;
  }
  // A refused feed still counts in feeds, so the polling loop below ends in the failing case too,
  // but its samples are not kept.
  std::expected<void, std::string> feed(std::span<const float> pcm) override {
    std::lock_guard g(seen_.lock);
    ++seen_.feeds;
    if (seen_.fail_feed) return std::unexpected("feed refused");
    seen_.fed.insert(seen_.fed.end(), pcm.begin(), pcm.end());
    return {};
  }
  // Keeps only the remainder handed over at the release, which the test appends to fed to rebuild
  // the whole recording.
  std::expected<vad::Verdict, std::string> finish(std::span<const float> rest) override {
    std::lock_guard g(seen_.lock);
    seen_.rest.assign(rest.begin(), rest.end());
    return with_prob(0.75f);
  }

 private:
  // The two answers differ only in max_prob, so that field alone shows in the log which path the
  // engine took.
  static vad::Verdict with_prob(float p) {
    vad::Verdict v;
    v.max_prob = p;
    v.segments = 1;
    v.speech_ms = 900.0f;
    v.speech = true;
    return v;
  }
  Seen& seen_;
};

// Deterministic test signal in [-0.15, 0.15): since 7919 % 200 is 119, coprime to 200, the index
// runs through every residue; i = 1 gives 0.3 * 119 / 200 - 0.15 = 0.0285.
std::vector<float> signal(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.3f * static_cast<float>((i * 7919) % 200) / 200.0f - 0.15f;
  return v;
}

}  // namespace

TEST(EngineVoiceStream, TheReleaseFinishesWhatTheHoldFedOrRunsTheWholeRecording) {
  // In the failing-feed case the hold still feeds (one restart happens), but the release falls
  // back to the whole recording.
  const struct {
    const char* label;
    std::uint16_t channels;
    std::uint32_t rate;
    bool fail_feed;
    bool fed;       // the hold feeds the detector
    bool streamed;  // and the release finishes it
  } cases[] = {
      {"16 kHz mono", 1, 16000, false, true, true},
      {"48 kHz stereo", 2, 48000, false, true, true},
      {"44.1 kHz: pieces would not convert as the whole", 2, 44100, false, false, false},
      {"a feed that failed", 1, 16000, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh directory per case, so the log read at the end holds only this case's lines.
    const orvane_test::TempDir temp("orvane-engine-stream");
    audio::FakeHost::Controls controls;
    controls.config = audio::InputConfig{{c.channels, c.rate}, "f32"};
    auto host = std::make_shared<audio::FakeHost>(controls);
    RecordingDetector::Seen seen;
    seen.fail_feed = c.fail_feed;
    CoreBackends b;
    b.load_stt = orvane_test::scripted_loader(false);
    b.audio_host = host;
    // core is declared after seen in the same scope, so it is destroyed first and no detector
    // outlives the Seen it refers to.
    b.open_vad =
        [&](const std::filesystem::path&) -> std::expected<std::unique_ptr<VoiceDetector>, std::string> {
      return std::make_unique<RecordingDetector>(seen);
    };
    // A fixed clock and wall time keep the engine's timing and timestamps the same on every run.
    b.monotonic = [] { return retry::Instant{}; };
    b.unix_secs = [] { return std::uint64_t{1700000000}; };
    auto core = Core::create(
        CoreConfig{settings::Settings::defaults(), temp.path(), temp.path() / "m.bin", 4}, std::move(b));
    ASSERT_TRUE(core.has_value());

    // One second, in 20 ms blocks, half before the stream is seen reading it.
    const std::size_t frames = c.rate, block = c.rate / 50 * c.channels;
    // block is 20 ms of interleaved samples, and each case splits into exactly 50 blocks: at 48
    // kHz stereo 48000 / 50 * 2 = 1920 of 96000 samples, at 44.1 kHz 1764 of 88200, so no subspan
    // runs past the end.
    const std::vector<float> all = signal(frames * c.channels);
    ASSERT_TRUE(core->start_capture().has_value());
    std::size_t at = 0;
    for (; at < all.size() / 2; at += block) host->deliver(std::span(all).subspan(at, block));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 s for a first feed attempt, so the second half arrives after streaming has
    // begun; skipped when the case expects no feeding.
    while (c.fed && seen.feeds_tried() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (; at < all.size(); at += block) host->deliver(std::span(all).subspan(at, block));
    ASSERT_TRUE(core->stop_capture().has_value());
    ASSERT_TRUE(core->run_pipeline().has_value());

    // The whole recording converted at once is the reference; in streamed cases fed plus rest must
    // equal it sample for sample, proving the pieces converted exactly as the whole.
    const std::vector<float> pcm = audio::to_whisper_pcm(all, c.channels, c.rate);
    EXPECT_EQ(seen.restarts, c.fed ? 1 : 0);
    // A missing log reads as empty, so the substring checks fail instead of throwing.
    const std::string log = files::read_text(temp.path() / "logs" / "orvane.log").value_or("");
    if (c.streamed) {
      EXPECT_EQ(seen.wholes, 0);
      EXPECT_GT(seen.fed.size(), 0u);
      std::vector<float> seen_all = seen.fed;
      seen_all.insert(seen_all.end(), seen.rest.begin(), seen.rest.end());
      EXPECT_EQ(seen_all, pcm);
      EXPECT_THAT(log, HasSubstr("vad=speech max_prob=0.750"));
    } else {
      EXPECT_EQ(seen.wholes, 1);
      EXPECT_THAT(log, HasSubstr("vad=speech max_prob=0.250"));
    }
  }
}
