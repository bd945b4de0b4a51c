/*
 * Sends recorded audio to a user's own speech-to-text endpoint. transcribe encodes float samples
 * as a 16 kHz mono 16-bit WAV. It wraps the audio with the model, language and optional prompt in
 * a multipart form under a random boundary. post_once sends that form and maps the HTTP outcome to
 * TranscribeError kinds. A rate-limited first attempt may be retried once after the injected
 * sleep. reachable combines the models-list check with a transcription of half a second of
 * silence.
 */
#include <orvane/core/byo_stt.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include <orvane/core/json.hpp>

#include "cleanup/byo/exchange.hpp"

namespace orvane_core::byo {

namespace {

constexpr std::uint32_t kRate = 16000;
constexpr std::size_t kProbeSamples = kRate / 2;  // half a second of silence

// Both writers emit little-endian bytes, low byte first, as the RIFF/WAV layout requires.
void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Each thread owns a generator seeded once from random_device, so calls need no lock. The result
// is a fixed prefix followed by 32 hex digits.
std::string boundary_text() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return fmt::format("orvane-{:016x}{:016x}", random(), random());
}

void add_field(std::string& out, std::string_view boundary, std::string_view name, std::string_view value) {
  out += fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n", boundary, name);
  out += value;
  out += "\r\n";
}

std::optional<std::uint64_t> retry_after(const detail::Answer& a) {
  if (const auto v = http::Response{0, a.headers, {}}.header("retry-after")) return retry_after_seconds(*v);
  return std::nullopt;
}

}  // namespace

std::string TranscribeError::debug() const {
  switch (kind) {
    case Kind::Unreachable: return fmt::format("Unreachable({})", message);
    case Kind::TimedOut: return fmt::format("TimedOut({})", message);
    case Kind::AuthRejected: return fmt::format("AuthRejected({})", status);
    case Kind::RateLimited:
      return retry_after_s ? fmt::format("RateLimited(retry after {} s)", *retry_after_s) : "RateLimited";
    case Kind::HttpStatus: return fmt::format("HttpStatus({})", status);
    case Kind::NotTranscription: return fmt::format("NotTranscription({})", message);
  }
  return "";
}

// Audio time is added to the base. 160000 samples at 16 kHz are 10000 ms, so a 5000 ms base
// becomes 15000 ms.
std::uint64_t transcription_timeout_ms(std::uint64_t base_ms, std::size_t samples_16k) {
  const std::uint64_t audio_ms = static_cast<std::uint64_t>(samples_16k) * 1000 / kRate;
  return base_ms + audio_ms;
}

std::string wav_pcm16(std::span<const float> pcm) {
  // Each sample takes two bytes and the header adds 44. The RIFF size counts everything after its
  // own 8-byte prefix, hence 36 + data_bytes.
  const auto data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, kRate);
  // The byte rate is 16000 samples per second at two bytes each, 32000; the block alignment
  // follows as 2.
  put_u32(out, kRate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_bytes);
  for (const float s : pcm) {
    // NaN and infinities become silence, and out-of-range values saturate. So 1.5 encodes as 32767
    // and -1.0 as -32767, rather than wrapping.
    const float clamped = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    const auto v = static_cast<std::int16_t>(std::lrint(clamped * 32767.0f));
    put_u16(out, static_cast<std::uint16_t>(v));
  }
  return out;
}

// The audio part comes first under the fixed file name audio.wav. Then come model and language,
// the prompt only when given, a json response format and temperature 0. The final boundary carries
// the trailing "--".
std::string multipart_body(std::string_view boundary, const TranscriptionForm& form, std::string_view wav) {
  std::string out;
  out.reserve(wav.size() + 1024);
  out += fmt::format(
      "--{}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
      "Content-Type: audio/wav\r\n\r\n",
      boundary);
  out += wav;
  out += "\r\n";
  add_field(out, boundary, "model", form.model);
  add_field(out, boundary, "language", form.language);
  if (form.prompt) add_field(out, boundary, "prompt", *form.prompt);
  add_field(out, boundary, "response_format", "json");
  add_field(out, boundary, "temperature", "0");
  out += fmt::format("--{}--\r\n", boundary);
  return out;
}

// Only a JSON object with a string member "text" succeeds. A parse error, a non-object, or a
// missing or non-string text comes back as the reader's message.
std::expected<std::string, std::string> parse_transcription(std::string_view body) {
  auto v = json::parse(body);
  if (!v) return std::unexpected(v.error());
  if (v->type != json::Value::Type::Object) return std::unexpected("the answer is not a JSON object");
  auto rec = json::Record::open(*v, "struct Transcription", {"text"}, json::Repeats::Fail);
  if (!rec) return std::unexpected(rec.error());
  auto text = rec->require("text");
  if (!text) return std::unexpected(text.error());
  return json::read_string(**text);
}

SpeechEndpoint::SpeechEndpoint(Endpoint endpoint, Sleep sleep)
    : endpoint_(std::move(endpoint)), sleep_(std::move(sleep)) {
  // Without an injected sleep the real thread sleep is used; a caller-supplied one lets a retry
  // run without waiting.
  if (!sleep_) sleep_ = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

std::expected<std::string, TranscribeError> SpeechEndpoint::post_once(const std::string& body,
                                                                      const std::string& boundary,
                                                                      std::size_t samples) const {
  http::Request req;
  req.method = "POST";
  req.url = detail::join_url(endpoint_.base_url, "/v1/audio/transcriptions");
  req.headers = {{"Content-Type", fmt::format("multipart/form-data; boundary={}", boundary)},
                 {"Accept", "application/json"}};
  detail::add_bearer(req.headers, endpoint_);
  req.body = body;
  req.timeout = detail::limit(transcription_timeout_ms(endpoint_.timeout_ms, samples));
  const detail::Answer a = detail::exchange(req, detail::is_success, kTranscriptionBodyLimit);
  using Kind = TranscribeError::Kind;
  if (detail::is_success(a.status)) {
    if (!a.body_complete) return std::unexpected(TranscribeError{Kind::NotTranscription, 0, {}, a.failure});
    auto text = parse_transcription(a.body);
    if (!text) return std::unexpected(TranscribeError{Kind::NotTranscription, 0, {}, text.error()});
    return std::move(*text);
  }
  const auto status = static_cast<std::uint16_t>(a.status);
  if (status == 401 || status == 403)
    return std::unexpected(TranscribeError{Kind::AuthRejected, status, {}, {}});
  if (status == 429) return std::unexpected(TranscribeError{Kind::RateLimited, status, retry_after(a), {}});
  // No answer at all, or a redirect we would not follow (its 3xx and the reason).
  if (a.status == 0 || a.status / 100 == 3) {
    // A timeout is told apart from other failures to connect, and the client's failure text is
    // kept.
    return std::unexpected(
        TranscribeError{a.timed_out ? Kind::TimedOut : Kind::Unreachable, status, {}, a.failure});
  }
  return std::unexpected(TranscribeError{Kind::HttpStatus, status, {}, {}});
}

std::expected<std::string, TranscribeError> SpeechEndpoint::transcribe(
    std::span<const float> pcm, std::string_view language, std::optional<std::string_view> prompt) const {
  // The body is built once, so a retry sends the same bytes under the same boundary.
  const std::string boundary = boundary_text();
  TranscriptionForm form{endpoint_.model, std::string(language),
                         prompt ? std::optional<std::string>(*prompt) : std::nullopt};
  const std::string body = multipart_body(boundary, form, wav_pcm16(pcm));
  auto first = post_once(body, boundary, pcm.size());
  if (first || first.error().kind != TranscribeError::Kind::RateLimited) return first;
  const auto wait = first.error().retry_after_s;
  // A retry happens only when Retry-After gave a number no larger than kLongestRetryAfterS;
  // otherwise the 429 error is returned. The second result is returned whatever it is, so at most
  // two requests are made.
  if (!wait || *wait > kLongestRetryAfterS) return first;
  sleep_(std::chrono::seconds(*wait));
  return post_once(body, boundary, pcm.size());
}

Reachability SpeechEndpoint::reachable() const {
  // A server or key that fails the models list fails here too; a server without
  // that list (a bare speech server) is judged by its transcription alone.
  Reachability listed = ByoRepair::create(endpoint_, "").reachable();
  // NoAnswer, RejectedKey and RateLimited from the models list are final. Ok and Answered, such as
  // a 404 from a bare speech server, go on to the transcription probe.
  if (listed.kind != Reachability::Kind::Ok && listed.kind != Reachability::Kind::Answered) return listed;
  const std::vector<float> silence(kProbeSamples, 0.0f);
  const std::string boundary = boundary_text();
  const std::string body =
      multipart_body(boundary, TranscriptionForm{endpoint_.model, "en", std::nullopt}, wav_pcm16(silence));
  auto heard = post_once(body, boundary, silence.size());
  Reachability r;
  if (heard) {
    r.kind = Reachability::Kind::Ok;
    return r;
  }
  using Kind = TranscribeError::Kind;
  switch (heard.error().kind) {
    case Kind::AuthRejected: r.kind = Reachability::Kind::RejectedKey; break;
    case Kind::RateLimited:
      r.kind = Reachability::Kind::RateLimited;
      r.retry_after_s = heard.error().retry_after_s;
      break;
    case Kind::Unreachable:
    case Kind::TimedOut: r.kind = Reachability::Kind::NoAnswer; break;
    case Kind::HttpStatus:
    case Kind::NotTranscription:
      r.kind = Reachability::Kind::Answered;
      // NotTranscription carries status 0, so a 2xx answer that was not a transcription is
      // reported as 200.
      r.status = heard.error().status ? heard.error().status : 200;
      break;
  }
  return r;
}

}  // namespace orvane_core::byo
