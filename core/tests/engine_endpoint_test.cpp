// The engine's recognition through the user's speech endpoint: where it runs,
// what a dictation sends, and that a failing endpoint never loses the words.
#include <orvane/core/engine.hpp>

#include <orvane/core/files.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/scripted_recogniser.hpp"
#include "support/scripted_voice_detector.hpp"
#include "support/temp_dir.hpp"
#include "support/transcription_server.hpp"

using namespace orvane_core;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using orvane_test::ScriptedRecogniser;
using orvane_test::TranscriptionServer;

// The API key given to every endpoint, so that each test can check the log never contains it.
constexpr const char* kKey = "sk-never-in-the-log";

// Each test builds its Core through make(), talks to the fixture's TranscriptionServer, and steers
// the backends through fields they capture by reference: stt, speech and slept.
class EngineEndpoint : public ::testing::Test {
 protected:
  // The scripted loader stores its recogniser in stt, so each make() repoints stt at the new
  // core's recogniser. byo.stt is switched on here, so installing an endpoint is enough to route
  // to it.
  Core make(bool multilingual = true) {
    CoreBackends b;
    b.load_stt = orvane_test::scripted_loader(multilingual, &stt);
    b.audio_host = host;
    b.open_vad =
        [&](const std::filesystem::path&) -> std::expected<std::unique_ptr<VoiceDetector>, std::string> {
      return std::make_unique<orvane_test::ScriptedVoiceDetector>(&speech);
    };
    // The clock never advances, and sleep only records what it was asked for, so a test can check
    // that no back-off wait was requested.
    b.monotonic = [] { return retry::Instant{}; };
    b.unix_secs = [] { return std::uint64_t{1700000000}; };
    b.sleep = [&](std::chrono::milliseconds d) { slept.push_back(d); };
    auto s = settings::Settings::defaults();
    s.byo.stt = true;
    auto core = Core::create(CoreConfig{std::move(s), dir, dir / "ggml-test.bin", 4}, std::move(b));
    EXPECT_TRUE(core.has_value());
    return std::move(*core);
  }

  // The 600 ms timeout is shorter than the 3000 ms delay in the "hang" case, which is why that
  // case ends as TimedOut.
  byo::Endpoint endpoint(byo::EndpointKind kind = byo::EndpointKind::LocalLoopback) const {
    byo::Endpoint e;
    e.base_url = server.base();
    e.model = "whisper-1";
    e.api_key = kKey;
    e.timeout_ms = 600;
    e.kind = kind;
    return e;
  }

  // Delivers one second of sound: 16000 samples alternating between +0.3 and -0.3, loud enough to
  // pass the level checks.
  void record(Core& core) {
    ASSERT_TRUE(core.start_capture().has_value());
    std::vector<float> v(16000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? 0.3f : -0.3f;
    host->deliver(v);
    ASSERT_TRUE(core.stop_capture().has_value());
  }

  std::string log() const { return files::read_text(dir / "logs" / "orvane.log").value_or(""); }

  orvane_test::TempDir temp{"orvane-engine-endpoint"};
  const std::filesystem::path& dir = temp.path();
  std::shared_ptr<audio::FakeHost> host = std::make_shared<audio::FakeHost>();
  ScriptedRecogniser* stt = nullptr;
  std::atomic<bool> speech{true};
  std::vector<std::chrono::milliseconds> slept;
  TranscriptionServer server;
};

// The routing depends on both the settings switch and the endpoint's kind. Turning byo.stt off
// falls back to LocalModel even though an endpoint is still installed.
TEST_F(EngineEndpoint, RoutingFollowsTheSwitchAndWhereTheEndpointRuns) {
  auto core = make();
  EXPECT_EQ(core.stt_routing(), Routing::LocalModel) << "nothing installed";
  core.set_byo_stt(endpoint(byo::EndpointKind::LocalLoopback));
  EXPECT_EQ(core.stt_routing(), Routing::LocalEndpoint);
  core.set_byo_stt(endpoint(byo::EndpointKind::External));
  EXPECT_EQ(core.stt_routing(), Routing::ExternalEndpoint);
  auto off = core.settings.clone();
  off.byo.stt = false;
  core.apply_settings(std::move(off));
  EXPECT_EQ(core.stt_routing(), Routing::LocalModel) << "switched off";
  core.set_byo_stt(std::nullopt);
  EXPECT_EQ(core.stt_routing(), Routing::LocalModel);
}

// The dictionary entry makes stt_prompt() non-empty, so this test can check that the prompt and
// the active language both reach the server.
TEST_F(EngineEndpoint, ADictationIsRecognisedByTheEndpointAndCleanedLikeALocalOne) {
  auto core = make();
  dictionary::Dictionary d = dictionary::Dictionary::seed();
  d.entries.push_back({"Kubernetes", {"cooper netties"}});
  core.apply_dictionary(d);
  core.set_byo_stt(endpoint());
  core.set_active_language("fr");
  record(core);
  auto text = core.run_pipeline();
  ASSERT_TRUE(text.has_value()) << text.error().display();
  EXPECT_EQ(*text, "Hello from the endpoint");
  // The local recogniser is neither called nor prepared when the endpoint answers.
  EXPECT_TRUE(stt->calls().empty()) << "the device did not decode it";
  EXPECT_EQ(stt->prepared(), 0) << "nor warmed a state up for it";
  const auto heard = server.heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].language, "fr");
  EXPECT_EQ(heard[0].prompt, *d.stt_prompt());
  // The uploaded file is a 44-byte header plus two bytes for each of the 16000 samples.
  EXPECT_EQ(heard[0].file.size(), 44u + 2 * 16000);
  EXPECT_EQ(core.history().items.size(), 1u);
  EXPECT_FALSE(core.take_stt_notice().has_value());
  // chars=23 is the length of "Hello from the endpoint".
  EXPECT_THAT(log(), HasSubstr("stt: endpoint routing=LocalEndpoint samples=16000 chars=23"));
  EXPECT_THAT(log(), Not(HasSubstr(kKey)));
}

// Each kind of endpoint failure must give the local result for the same recording, one notice, and
// a log line naming the failure.
TEST_F(EngineEndpoint, AFailingEndpointFallsBackToTheDeviceWithOneNotice) {
  struct Case {
    const char* name;
    TranscriptionServer::Answer answer;
    const char* logged;
  };
  // Each case gives a status, a body, optional headers and an optional delay. The 429 case's
  // Retry-After of 600 is logged as seconds but never waited for.
  const Case cases[] = {
      {"key refused", {401, "{}"}, "AuthRejected(401)"},
      {"rate limited", {429, "{}", {{"Retry-After", "600"}}}, "RateLimited(retry after 600 s)"},
      {"server error", {500, "{}"}, "HttpStatus(500)"},
      {"not a transcription", {200, "[1,2"}, "NotTranscription("},
      {"hang", {200, "{}", {}, std::chrono::milliseconds(3000)}, "TimedOut("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh core is built for each case, but the server and slept are shared, so the final slept
    // check covers every case so far.
    auto core = make();
    core.set_byo_stt(endpoint(byo::EndpointKind::External));
    server.script(c.answer);
    record(core);
    auto text = core.run_pipeline();
    ASSERT_TRUE(text.has_value()) << text.error().display();
    EXPECT_EQ(*text, "Hello there") << "the same recording, decoded here";
    ASSERT_EQ(stt->calls().size(), 1u);
    EXPECT_EQ(stt->calls()[0].samples, 16000u);
    EXPECT_EQ(core.take_stt_notice(), "Your endpoint did not answer, written on this computer");
    EXPECT_FALSE(core.take_stt_notice().has_value()) << "said once";
    EXPECT_THAT(log(), HasSubstr(std::string("stt: endpoint failed routing=ExternalEndpoint (") + c.logged));
    EXPECT_THAT(log(), Not(HasSubstr(kKey)));
    EXPECT_TRUE(slept.empty());
  }
}

// With an English-only local model and Urdu active, nothing here can take over the recording. The
// endpoint's failure is therefore returned as an Stt error, with the audio kept for a retry,
// instead of falling back.
TEST_F(EngineEndpoint, WithNoFittingModelHereTheFailureIsKeptForTheRetry) {
  auto core = make(/*multilingual=*/false);
  core.set_byo_stt(endpoint());
  core.set_active_language("ur");
  // press_refusal passes because routing goes to the endpoint, and the local model's language
  // limit is not checked.
  EXPECT_TRUE(core.press_refusal().has_value()) << "the endpoint, not the English-only model, decides";
  server.script({500, "{}"});
  record(core);
  auto text = core.run_pipeline();
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind(), CoreError::Kind::Stt);
  EXPECT_TRUE(stt->calls().empty());
  EXPECT_TRUE(core.retry_armed());
  EXPECT_FALSE(core.take_stt_notice().has_value());

  // The retry sends the same recording again; this time the endpoint answers.
  auto again = core.run_pipeline();
  ASSERT_TRUE(again.has_value()) << again.error().display();
  EXPECT_EQ(*again, "Hello from the endpoint");
  // The retry uploads the same bytes the failed attempt sent.
  ASSERT_EQ(server.heard().size(), 2u);
  EXPECT_EQ(server.heard()[1].file, server.heard()[0].file);
}

}  // namespace
