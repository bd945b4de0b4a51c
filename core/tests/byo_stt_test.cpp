// Recognition by the user's speech endpoint: what goes on the wire, how each
// failure is told apart, and the connection test.
#include <orvane/core/byo_stt.hpp>
#include <orvane/core/wav.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/local_server.hpp"
#include "support/transcription_server.hpp"

namespace {

using namespace orvane_core;
using orvane_test::TranscriptionServer;
using ::testing::HasSubstr;
using ::testing::Not;
using Kind = byo::TranscribeError::Kind;

// Builds a LocalLoopback endpoint with a 2000 ms limit, and passes the base through
// normalise_base_url as settings would. Passing std::nullopt as the key gives an endpoint with no
// stored key.
byo::Endpoint endpoint_at(const std::string& base, std::optional<std::string> key = "sk-speech-secret") {
  byo::Endpoint e;
  e.base_url = byo::Endpoint::normalise_base_url(base);
  e.model = "whisper-large";
  e.api_key = std::move(key);
  e.timeout_ms = 2000;
  e.kind = byo::EndpointKind::LocalLoopback;
  return e;
}

// Produces n samples of a sine with amplitude 0.5, so the values stay well inside [-1, 1]. At 16
// kHz, 8000 samples is half a second of audio.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 0.5f * std::sin(static_cast<float>(i) * 0.01f);
  return v;
}

TEST(SpeechEndpoint, SendsTheRecordingAsAWavWithTheFormAndTheKey) {
  TranscriptionServer server;
  // The base ends in "/v1/", and normalising it strips that ending before the transcription path
  // is added.
  const byo::SpeechEndpoint speech(endpoint_at(server.base() + "/v1/"));
  const std::vector<float> pcm = ramp(8000);

  auto text = speech.transcribe(pcm, "fr", "Orvane, Kubernetes.");
  ASSERT_TRUE(text.has_value()) << text.error().debug();
  EXPECT_EQ(*text, "hello from the endpoint");
  // With no prompt, the second request must leave out the prompt field entirely rather than send
  // it empty.
  auto no_prompt = speech.transcribe(pcm, "en", std::nullopt);
  ASSERT_TRUE(no_prompt.has_value());

  const auto heard = server.heard();
  ASSERT_EQ(heard.size(), 2u);
  const auto& h = heard[0];
  EXPECT_EQ(h.authorization, "Bearer sk-speech-secret");
  EXPECT_THAT(h.content_type, HasSubstr("multipart/form-data; boundary="));
  EXPECT_EQ(h.model, "whisper-large");
  EXPECT_EQ(h.language, "fr");
  EXPECT_TRUE(h.has_prompt);
  EXPECT_EQ(h.prompt, "Orvane, Kubernetes.");
  EXPECT_EQ(h.response_format, "json");
  EXPECT_EQ(h.temperature, "0");
  EXPECT_EQ(h.filename, "audio.wav");
  // The uploaded file is parsed back as a WAV, which proves the audio went as mono 16 kHz with the
  // same number of samples.
  const auto wav = wav::parse(std::span(reinterpret_cast<const std::uint8_t*>(h.file.data()), h.file.size()));
  ASSERT_TRUE(wav.has_value()) << wav.error();
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->rate, 16000u);
  ASSERT_EQ(wav->samples.size(), pcm.size()) << "exactly the samples the device would decode";
  // Every 997th sample is spot-checked. A tolerance of 1e-4 allows for the quantisation of the
  // encoded samples.
  for (std::size_t i = 0; i < pcm.size(); i += 997) EXPECT_NEAR(wav->samples[i], pcm[i], 1e-4f);

  // heard[1] is the request made without a prompt.
  EXPECT_FALSE(heard[1].has_prompt) << "no dictionary, no prompt field";
  EXPECT_EQ(heard[1].language, "en");
}

TEST(SpeechEndpoint, NoKeyStoredSendsNoAuthorization) {
  TranscriptionServer server;
  ASSERT_TRUE(byo::SpeechEndpoint(endpoint_at(server.base(), std::nullopt)).transcribe(ramp(4000), "en", {}));
  EXPECT_EQ(server.heard().at(0).authorization, "");
}

// The limit is the base when there is no audio. A minute of 16 kHz audio (960000 samples) raises
// 30000 ms to 90000 ms, and longer audio always gives a longer limit.
TEST(SpeechEndpoint, TheTimeLimitGrowsWithTheRecording) {
  EXPECT_EQ(byo::transcription_timeout_ms(30000, 0), 30000u);
  EXPECT_EQ(byo::transcription_timeout_ms(30000, 16000 * 60), 90000u);
  EXPECT_LT(byo::transcription_timeout_ms(500, 16000), byo::transcription_timeout_ms(500, 16000 * 10));
}

TEST(SpeechEndpoint, EachFailureIsToldApartAndNoneIsAText) {
  struct Case {
    const char* name;
    TranscriptionServer::Answer answer;
    Kind kind;
    std::uint16_t status;
  };
  // The body's text is 10 bytes longer than kTranscriptionBodyLimit, so even a well-formed JSON
  // answer is refused as too large.
  const std::string huge = R"({"text":")" + std::string(byo::kTranscriptionBodyLimit + 10, 'a') + "\"}";
  const Case cases[] = {
      {"key refused", {401, R"({"error":"bad key"})"}, Kind::AuthRejected, 401},
      {"forbidden", {403, "{}"}, Kind::AuthRejected, 403},
      {"rate limited for long", {429, "{}", {{"Retry-After", "120"}}}, Kind::RateLimited, 429},
      {"server error", {500, R"({"text":"not to be used"})"}, Kind::HttpStatus, 500},
      {"not JSON", {200, "<html>hello</html>"}, Kind::NotTranscription, 0},
      {"JSON without text", {200, R"({"segments":[]})"}, Kind::NotTranscription, 0},
      {"text of the wrong type", {200, R"({"text":42})"}, Kind::NotTranscription, 0},
      {"oversized body", {200, huge}, Kind::NotTranscription, 0},
      {"hangs past the limit",
       {200, R"({"text":"late"})", {}, std::chrono::milliseconds(4000)},
       Kind::TimedOut,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TranscriptionServer server;
    server.script(c.answer);
    std::vector<std::chrono::milliseconds> slept;
    auto e = endpoint_at(server.base());
    // The 600 ms limit is far below the 4000 ms the hanging case waits, so that case must end as
    // TimedOut.
    e.timeout_ms = 600;
    // The sleep function is injected and only records the waits, so a Retry-After costs no real
    // time and can be checked.
    const byo::SpeechEndpoint speech(e, [&](std::chrono::milliseconds d) { slept.push_back(d); });
    auto text = speech.transcribe(ramp(1600), "en", std::nullopt);
    // Release ends any request still held by the server, so the hanging case does not block its
    // teardown.
    server.release();
    ASSERT_FALSE(text.has_value()) << *text;
    EXPECT_EQ(text.error().kind, c.kind) << text.error().debug();
    // Only HTTP failures carry a status; the other kinds are listed with 0 and are not checked
    // here.
    if (c.status) {
      EXPECT_EQ(text.error().status, c.status);
    }
    // The debug text must never contain the API key, whatever the failure.
    EXPECT_THAT(text.error().debug(), Not(HasSubstr("sk-speech-secret")));
    EXPECT_TRUE(slept.empty()) << "a long Retry-After is not waited for";
  }
}

// A 2 second Retry-After is waited out once, and the retry succeeds on the server's default
// answer, so two requests arrive.
TEST(SpeechEndpoint, AShortRetryAfterIsWaitedOutOnce) {
  TranscriptionServer server;
  server.script({429, "{}", {{"Retry-After", "2"}}});
  std::vector<std::chrono::milliseconds> slept;
  const byo::SpeechEndpoint speech(endpoint_at(server.base()),
                                   [&](std::chrono::milliseconds d) { slept.push_back(d); });
  auto text = speech.transcribe(ramp(1600), "en", std::nullopt);
  ASSERT_TRUE(text.has_value()) << text.error().debug();
  EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{std::chrono::seconds(2)});
  EXPECT_EQ(server.heard().size(), 2u);

  server.script({429, "{}", {{"Retry-After", "1"}}});
  server.script({429, "{}", {{"Retry-After", "1"}}});
  // Two scripted 429 answers in a row give one wait and one retry. The second 429 is returned as
  // RateLimited, which brings the total to 4 requests.
  auto again = speech.transcribe(ramp(1600), "en", std::nullopt);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, Kind::RateLimited) << "one wait, then the words go elsewhere";
  EXPECT_EQ(server.heard().size(), 4u);
}

// A 307 pointing elsewhere is reported as Unreachable with status 307, and the other server
// receives nothing, so the key is never sent there.
TEST(SpeechEndpoint, ARedirectToAnotherOriginIsNotFollowedAndTheKeyStaysHome) {
  TranscriptionServer elsewhere;
  orvane_test::LocalServer redirecting([&](httplib::Server& s) {
    s.Post(".*", [&](const httplib::Request&, httplib::Response& r) {
      r.status = 307;
      r.set_header("Location", elsewhere.base() + "/v1/audio/transcriptions");
    });
  });
  auto text = byo::SpeechEndpoint(endpoint_at(redirecting.url(""))).transcribe(ramp(1600), "en", {});
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind, Kind::Unreachable) << text.error().debug();
  EXPECT_EQ(text.error().status, 307);
  EXPECT_TRUE(elsewhere.heard().empty());
}

// reachable() posts a real recording rather than only listing models, so a server that merely
// answers is told apart from one that transcribes.
TEST(SpeechEndpoint, TheConnectionTestSendsARecording) {
  TranscriptionServer server;
  EXPECT_EQ(byo::SpeechEndpoint(endpoint_at(server.base())).reachable().kind, byo::Reachability::Kind::Ok);
  ASSERT_EQ(server.heard().size(), 1u);
  EXPECT_EQ(server.heard()[0].model, "whisper-large");
  EXPECT_FALSE(server.heard()[0].file.empty());

  server.script({401, "{}"});
  EXPECT_EQ(byo::SpeechEndpoint(endpoint_at(server.base())).reachable().kind,
            byo::Reachability::Kind::RejectedKey);
  // A 200 whose body is not a transcription counts as Answered, not Ok.
  server.script({200, R"({"object":"list"})"});
  EXPECT_EQ(byo::SpeechEndpoint(endpoint_at(server.base())).reachable().kind,
            byo::Reachability::Kind::Answered);

  // A chat server: it lists models but has no transcriptions.
  orvane_test::LocalServer models_only([](httplib::Server& s) {
    s.Get("/v1/models", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"({"data":[]})", "application/json");
    });
  });
  // The models-only server has no transcription route and so answers 404, which reachable()
  // reports as Answered with that status.
  const auto r = byo::SpeechEndpoint(endpoint_at(models_only.url(""))).reachable();
  EXPECT_EQ(r.kind, byo::Reachability::Kind::Answered);
  EXPECT_EQ(r.status, 404);
}

}  // namespace
