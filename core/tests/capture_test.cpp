/*
 * Drives CaptureEngine through a FakeHost whose deliver call runs the audio callback on the
 * calling thread. It checks creation errors, when samples are kept, the instant-capture pre-roll
 * and the length cap. It also checks the helpers for status flags, the level meter and conversion
 * to 16 kHz mono. The global operator new is replaced so a test can count heap allocations made on
 * its own thread while blocks are delivered, which is how the callback is shown to allocate
 * nothing. Each test builds its own host and engine, so only the thread-local counters outlive a
 * test.
 */
#include <orvane/core/capture.hpp>

#include <gtest/gtest.h>

#include <portaudio.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>
#include <string>

// Counts the allocations of the calling thread while a test asks for it: the
// fake host runs the audio callback on the thread that delivers.
namespace {
// Switched on only inside allocations_in; being thread_local, allocations made on any other thread
// are never counted.
thread_local bool counting = false;
thread_local int allocations = 0;
}  // namespace

// GCC cannot tell that these replace the global pair, and warns about free on new's memory.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  // Counts only while a test has switched counting on. A zero-byte request still asks malloc for
  // one byte so a non-null pointer comes back, and a failed malloc throws as a replacement
  // operator new must.
  if (counting) ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Both the plain and the sized delete hand memory back to free, so every deletion returns to the
// allocator the replacement new used.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace orvane_core;
using namespace orvane_core::audio;

namespace {

// Default host for most tests is mono at 16 kHz with the f32 format, the only one create accepts,
// so the capacity and conversion figures come out round.
std::shared_ptr<FakeHost> host(std::uint16_t channels = 1, std::uint32_t rate = 16000) {
  FakeHost::Controls c;
  c.config = {{channels, rate}, "f32"};
  return std::make_shared<FakeHost>(c);
}

// Distinct rising values let a test see order and which samples survived: ramp(5, 100) is 100,
// 101, 102, 103, 104.
std::vector<float> ramp(std::size_t n, float from = 0.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// Allocations made by `f` on this thread.
template <class F>
int allocations_in(F&& f) {
  // Resets the counter before enabling it and disables it before returning, so only allocations
  // made while f runs on this thread are reported.
  allocations = 0;
  counting = true;
  f();
  counting = false;
  return allocations;
}

}  // namespace

// Each control set breaks one step of create, and the expected display names that step. The play
// error surfaces as a prime failure because create plays the stream once before pausing it, and a
// 0 Hz rate is refused at creation.
TEST(Capture, CreateFailures) {
  struct Case {
    const char* label;
    FakeHost::Controls controls;
    const char* message;
  };
  FakeHost::Controls none;
  none.has_device = false;
  FakeHost::Controls i16;
  i16.config.sample_format = "i16";
  FakeHost::Controls cfg;
  cfg.config_error = "busy";
  FakeHost::Controls build;
  build.build_error = "no access";
  FakeHost::Controls play;
  play.play_error = "device gone";
  FakeHost::Controls no_rate;
  no_rate.config.config.sample_rate = 0;
  const Case cases[] = {
      {"no device", none, "audio: no default input device"},
      {"16-bit format", i16, "audio: unsupported sample format i16 (f32 only for now)"},
      {"config", cfg, "audio: default_input_config: busy"},
      {"build", build, "audio: build_input_stream: no access"},
      {"prime", play, "audio: prime play: device gone"},
      {"0 Hz", no_rate, "audio: the input device reports a sample rate of 0 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto e = CaptureEngine::create(std::make_shared<FakeHost>(c.controls));
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().display(), c.message);
  }
}

TEST(Capture, RecordsOnlyWhileStartedAndPrimesOnce) {
  auto h = host();
  auto e = CaptureEngine::create(h);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(h->streams_built(), 1);
  EXPECT_FALSE(h->playing());  // primed, then paused
  const auto early = ramp(10);
  // The stream is paused after priming, so this block reaches no buffer and deliver reports false;
  // it must not appear in the recording.
  EXPECT_FALSE(h->deliver(early));
  ASSERT_TRUE(e->start().has_value());
  const auto block = ramp(5, 100);
  EXPECT_TRUE(h->deliver(block));
  auto got = e->stop();
  ASSERT_TRUE(got.has_value());
  // Only the block delivered after start comes back, exactly and in order.
  EXPECT_EQ(*got, block);
  EXPECT_FALSE(h->playing());
  EXPECT_EQ(h->streams_built(), 1);  // a press plays the existing stream
}

TEST(Capture, InstantCapturePutsPreRollFirst) {
  auto h = host();
  auto e = CaptureEngine::create(h);
  // Enabling instant capture plays the stream at once, so blocks delivered before start land in
  // the pre-roll.
  ASSERT_TRUE(e->set_instant_capture(true).has_value());
  EXPECT_TRUE(h->playing());
  const auto before = std::vector<float>(4800, 0.25f);  // 0.3 s at 16 kHz
  h->deliver(before);
  ASSERT_TRUE(e->start().has_value());
  const auto during = std::vector<float>(100, 0.5f);
  h->deliver(during);
  auto got = e->stop();
  ASSERT_TRUE(got.has_value());
  // 4800 pre-roll samples fit within the 8000-sample half second kept at 16 kHz mono, so all of
  // them precede the 100 recorded ones: 4900 in total, oldest first.
  ASSERT_EQ(got->size(), 4900u);
  EXPECT_EQ((*got)[0], 0.25f);
  EXPECT_EQ(got->back(), 0.5f);
  EXPECT_TRUE(h->playing());  // instant capture keeps the stream running

  // Turning it off mid-recording keeps the stream for the recording; stop pauses it.
  ASSERT_TRUE(e->start().has_value());
  ASSERT_TRUE(e->set_instant_capture(false).has_value());
  EXPECT_TRUE(h->playing());
  ASSERT_TRUE(e->stop().has_value());
  EXPECT_FALSE(h->playing());
}

// The play error is injected after create succeeded, so only the resume inside set_instant_capture
// fails, and the engine must report instant capture as off again.
TEST(Capture, FailedInstantToggleRestoresFlag) {
  auto h = host();
  auto e = CaptureEngine::create(h);
  h->controls().play_error = "lost";
  auto r = e->set_instant_capture(true);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "instant capture resume: lost");
  EXPECT_FALSE(e->instant());
}

TEST(Capture, PreRollKeepsNewestWithinCapacity) {
  // capacity_for is half a second in whole frames: 48000×2/2 = 48000, 44100/2 = 22050, and 44101
  // stereo gives 44101 samples rounded down to 44100 so no frame is split; zero channels yields
  // the mono figure, 8000.
  EXPECT_EQ(PreRoll::capacity_for(48000, 2), 48000u);
  EXPECT_EQ(PreRoll::capacity_for(44100, 1), 22050u);
  EXPECT_EQ(PreRoll::capacity_for(44101, 2), 44100u);  // whole frames only
  EXPECT_EQ(PreRoll::capacity_for(16000, 0), 8000u);
  PreRoll p(PreRoll::capacity_for(48000, 2));
  // Pushing 0..49999 keeps the newest 48000, 2000..49999. The ten samples -10..-1 then push out
  // 2000..2009, so take starts at 2010 and ends at -1.
  p.push(ramp(50000));
  EXPECT_EQ(p.size(), 48000u);
  p.push(ramp(10, -10));
  const auto all = p.take();
  EXPECT_EQ(all.front(), 2010.0f);
  EXPECT_EQ(all.back(), -1.0f);
  // A zero-capacity buffer accepts pushes and stays empty.
  PreRoll zero(0);
  zero.push(ramp(3));
  EXPECT_EQ(zero.size(), 0u);
}

TEST(Capture, TheCallbackAllocatesNothingWithOrWithoutInstantCapture) {
  auto h = host(2, 48000);
  auto e = CaptureEngine::create(h);
  ASSERT_TRUE(e.has_value());
  ASSERT_TRUE(e->set_instant_capture(true).has_value());
  // 960 interleaved stereo samples are 480 frames, 10 ms at 48 kHz. 200 of them are 192000
  // samples, four times the 48000-sample pre-roll, so the ring overwrites itself during the
  // counted loop.
  const std::vector<float> block(960, 0.25f);  // 10 ms of stereo
  EXPECT_EQ(allocations_in([&] {
              for (int i = 0; i < 200; ++i) h->deliver(block);  // fills and wraps the pre-roll
            }),
            0);
  ASSERT_TRUE(e->start().has_value());
  EXPECT_EQ(allocations_in([&] {
              for (int i = 0; i < 500; ++i) h->deliver(block);
            }),
            0);
  auto got = e->stop();
  ASSERT_TRUE(got.has_value());
  // The pre-roll was full when start ran, so its 48000 samples lead the 500 recorded blocks;
  // 480000 recorded samples stay under the cap, hence not clipped.
  EXPECT_EQ(got->size(), 48000u + 500u * 960u);  // a full half-second pre-roll, then the recording
  EXPECT_FALSE(e->clipped());
}

TEST(Capture, ARecordingPastTheLongestKeepsItsStartAndSaysSo) {
  auto h = host();
  auto e = CaptureEngine::create(h);
  ASSERT_TRUE(e->start().has_value());
  // The cap is kMaxRecordingSeconds of samples plus a pre-roll's worth, 8000 at 16 kHz mono, even
  // though instant capture is off here; three seconds beyond it are delivered.
  const std::size_t longest = 16000u * kMaxRecordingSeconds + PreRoll::capacity_for(16000, 1);
  const std::vector<float> second(16000, 0.5f);
  for (std::uint32_t s = 0; s < kMaxRecordingSeconds + 3; ++s) h->deliver(second);
  auto got = e->stop();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), longest);
  EXPECT_TRUE(e->clipped());
  ASSERT_TRUE(e->start().has_value());  // the next recording starts unclipped
  h->deliver(second);
  EXPECT_EQ(e->stop()->size(), 16000u);
  EXPECT_FALSE(e->clipped());
}

TEST(Capture, StatusFlagsAreReportedOncePerOnset) {
  std::vector<std::string> said;
  const ErrorCallback report = [&](std::string_view t) { said.emplace_back(t); };
  unsigned long last = 0;
  const unsigned long blocks[] = {0, paInputOverflow, paInputOverflow, 0, paInputOverflow | paInputUnderflow};
  // A flag is reported only on the block where it turns on relative to last. The repeated overflow
  // is silent and the clear block resets it. The final block, with both bits newly set, reports
  // underflow then overflow.
  for (unsigned long flags : blocks) report_status_flags(flags, last, report);
  EXPECT_EQ(said, (std::vector<std::string>{"input overflow", "input underflow", "input overflow"}));
  said.clear();
  last = 0;
  // The report path hands the callback a string_view and makes no heap allocation.
  EXPECT_EQ(allocations_in([&] { report_status_flags(paInputOverflow, last, [](std::string_view) {}); }), 0);
}

TEST(Capture, LevelMeter) {
  const float p02[] = {0.1f, -0.2f}, p07[] = {0.7f}, loud[] = {-3.0f}, nan[] = {NAN, 0.1f};
  // The expected values work out as follows. A peak above the previous level is taken at once
  // (0.7). Magnitudes clamp to 1 (-3 gives 1.0). NaN is skipped. A quieter block blends 0.82 × 0.5
  // + 0.18 × 0.2 = 0.446, and an empty one decays to 0.82 × 0.5 = 0.41.
  EXPECT_NEAR(next_level(0.5f, p02), 0.446f, 1e-6);
  EXPECT_FLOAT_EQ(next_level(0.5f, p07), 0.7f);
  EXPECT_FLOAT_EQ(next_level(0.5f, loud), 1.0f);
  EXPECT_NEAR(next_level(0.0f, nan), 0.1f, 1e-6);
  EXPECT_NEAR(next_level(0.5f, {}), 0.41f, 1e-6);
}

TEST(Capture, ToWhisperPcm) {
  const std::vector<float> stereo = {1, 0, 0.5f, 0.5f, 0, 1};
  // Channels are averaged per frame, so each stereo pair here mixes to 0.5, and at 16 kHz no
  // resampling follows.
  EXPECT_EQ(to_whisper_pcm(stereo, 2, 16000), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  const std::vector<float> odd = {1, 0, 0.5f};  // trailing half frame dropped
  EXPECT_EQ(to_whisper_pcm(odd, 2, 16000).size(), 1u);
  // 48 kHz decimates by 3 and drops the partial last block, so 4801 samples give 1600; 44100
  // samples at 44.1 kHz are one second, 16000.
  EXPECT_EQ(to_whisper_pcm(std::vector<float>(4801, 0.1f), 1, 48000).size(), 1600u);
  EXPECT_EQ(to_whisper_pcm(std::vector<float>(44100, 0.1f), 1, 44100).size(), 16000u);
  // 8 kHz is doubled by linear interpolation: 0 and 1 become 0, 0.5, 1, 1.
  const auto up = to_whisper_pcm(std::vector<float>{0.0f, 1.0f}, 1, 8000);
  ASSERT_EQ(up.size(), 4u);
  EXPECT_FLOAT_EQ(up[1], 0.5f);
  EXPECT_FLOAT_EQ(up[3], 1.0f);  // past the end the last sample holds
  EXPECT_TRUE(to_whisper_pcm(std::vector<float>(100, 0.1f), 1, 0).empty());  // no rate, nothing to convert

  // Multi-channel at a multiple of 16 kHz is mixed and decimated in one pass:
  // exactly the samples of mixing first, a partial last block dropped.
  for (const std::uint16_t channels : {2, 3}) {
    // 23 frames for each channel count: seven whole blocks of three frames plus two leftover
    // frames the decimation must drop.
    std::vector<float> wide(channels * 3 * 7 + channels * 2);
    // Deterministic uneven values, so a mixing or decimation error cannot hide behind equal
    // samples.
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<float>((i * 37) % 11) / 7.0f - 0.6f;
    std::vector<float> mixed(wide.size() / channels);
    for (std::size_t f = 0; f < mixed.size(); ++f) {
      float sum = 0.0f;
      for (std::uint16_t c = 0; c < channels; ++c) sum += wide[f * channels + c];
      mixed[f] = sum / static_cast<float>(channels);
    }
    // Compared exactly, so the one-pass path must produce the same floats as averaging every frame
    // first.
    EXPECT_EQ(to_whisper_pcm(wide, channels, 48000), to_whisper_pcm(mixed, 1, 48000)) << channels;
    EXPECT_EQ(to_whisper_pcm(wide, channels, 48000).size(), 7u);
  }
}
