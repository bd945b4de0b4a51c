#pragma once
// Recognition by the user's own OpenAI-compatible speech endpoint: one
// recording as a 16 kHz mono WAV in a multipart POST to
// "/v1/audio/transcriptions". One blocking exchange on the caller's thread;
// nothing here writes the log, and no error carries the key or the audio.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <orvane/core/byo.hpp>

namespace orvane_core::byo {

// Why the endpoint gave no transcription.
struct TranscribeError {
  enum class Kind : std::uint8_t {
    Unreachable,       // no HTTP answer, or a redirect we did not follow; `message` says why
    TimedOut,          // the time limit ran out
    AuthRejected,      // 401 or 403
    RateLimited,       // 429, after at most one wait of its Retry-After
    HttpStatus,        // any other status outside 200..299
    NotTranscription,  // a 2xx answer without a JSON "text"; `message` says why
  };
  Kind kind = Kind::Unreachable;
  std::uint16_t status = 0;
  std::optional<std::uint64_t> retry_after_s;
  std::string message;

  // A short English form for the log ("HttpStatus(500)", "TimedOut(...)").
  std::string debug() const;
  bool operator==(const TranscribeError&) const = default;
};

// A 429 asking for at most this long is waited out once before the words go elsewhere.
inline constexpr std::uint64_t kLongestRetryAfterS = 3;
// The largest transcription answer read; a longer one is not a transcription.
inline constexpr std::size_t kTranscriptionBodyLimit = 1u << 20;

// The overall limit of one exchange: `base_ms` plus a second per second of audio,
// since an upload and its decoding grow with the recording.
std::uint64_t transcription_timeout_ms(std::uint64_t base_ms, std::size_t samples_16k);

// `pcm` (16 kHz mono, [-1, 1]) as a RIFF/WAVE file of 16-bit samples.
std::string wav_pcm16(std::span<const float> pcm);

// The form's fields, in the order they are sent.
struct TranscriptionForm {
  std::string model;
  std::string language;
  std::optional<std::string> prompt;  // absent: the field is left out
};
// The multipart/form-data body with `boundary`: "file" (the WAV), "model",
// "language", "prompt" when present, "response_format" "json", "temperature" "0".
std::string multipart_body(std::string_view boundary, const TranscriptionForm& form, std::string_view wav);

// The "text" of a JSON transcription answer, or why it is not one.
std::expected<std::string, std::string> parse_transcription(std::string_view body);

class SpeechEndpoint {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;
  // `sleep` waits out a short Retry-After (empty: the thread sleeps).
  explicit SpeechEndpoint(Endpoint endpoint, Sleep sleep = {});

  // The endpoint's text of `pcm` in `language`, biased by `prompt`.
  std::expected<std::string, TranscribeError> transcribe(std::span<const float> pcm,
                                                         std::string_view language,
                                                         std::optional<std::string_view> prompt) const;
  // The connection test of recognition: the models list as for cleanup (no
  // answer, a refused key or a rate limit end it there), then a short silent
  // recording, which must come back as a JSON transcription for Ok; a server
  // that only lists models is Answered.
  Reachability reachable() const;

  const Endpoint& endpoint() const { return endpoint_; }

 private:
  std::expected<std::string, TranscribeError> post_once(const std::string& body, const std::string& boundary,
                                                        std::size_t samples) const;
  Endpoint endpoint_;
  Sleep sleep_;
};

}  // namespace orvane_core::byo
