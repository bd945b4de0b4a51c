#pragma once
// Language-model repair over OpenAI-compatible servers: the endpoint record,
// the chat client with its wire formats, the user's endpoint as a repairer and
// its connection test, and the repair instructions. Every operation is one
// blocking exchange on the caller's thread; nothing here writes the log.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/core/json.hpp>

namespace orvane_core::byo {

// Whether the server runs on this machine. The client never looks at it.
enum class EndpointKind : std::uint8_t { LocalLoopback, External };
// "LocalLoopback" or "External", as log lines write it.
std::string_view debug_name(EndpointKind kind);

// One OpenAI-compatible server as a repair target.
struct Endpoint {
  std::string base_url;                // no trailing "/" and no trailing "/v1"
  std::string model;                   // sent in every chat request
  std::optional<std::string> api_key;  // sent as a Bearer token when present
  std::uint64_t timeout_ms = 30000;    // overall limit of one exchange
  EndpointKind kind = EndpointKind::External;
  bool thinking_off = false;  // ask the chat template to switch reasoning off

  // Trims White_Space, drops trailing "/", then one trailing "/v1", then
  // trailing "/" again. Nothing else changes; may give the empty text.
  static std::string normalise_base_url(std::string_view url);

  bool operator==(const Endpoint&) const = default;
};

// The error of a repair request. Texts, seconds and statuses travel with it
// but the engine neither logs nor shows them.
struct LlmError {
  enum class Kind : std::uint8_t {
    Unreachable,    // no HTTP answer; `message` is the client's description
    Protocol,       // a 2xx answer that is not a chat completion; `message` says why
    Empty,          // a 2xx answer without usable text or reasoning
    TooLong,        // the input does not fit the local server's budget
    ReasoningOnly,  // a 2xx answer holding reasoning but no usable text
    RateLimited,    // HTTP 429; `retry_after_s` when the header was readable
    AuthRejected,   // HTTP 401 or 403; `status`
    HttpStatus,     // any other status outside 200..299; `status`
  };
  Kind kind = Kind::Empty;
  std::string message;
  std::optional<std::uint64_t> retry_after_s;
  std::uint16_t status = 0;

  static LlmError unreachable(std::string message) { return {Kind::Unreachable, std::move(message), {}, 0}; }
  static LlmError protocol(std::string message) { return {Kind::Protocol, std::move(message), {}, 0}; }
  static LlmError empty() { return {Kind::Empty, {}, {}, 0}; }
  static LlmError too_long() { return {Kind::TooLong, {}, {}, 0}; }
  static LlmError reasoning_only() { return {Kind::ReasoningOnly, {}, {}, 0}; }
  static LlmError rate_limited(std::optional<std::uint64_t> s) { return {Kind::RateLimited, {}, s, 0}; }
  static LlmError auth_rejected(std::uint16_t st) { return {Kind::AuthRejected, {}, {}, st}; }
  static LlmError http_status(std::uint16_t st) { return {Kind::HttpStatus, {}, {}, st}; }

  // A short English form for tests and debugging ("HttpStatus(404)").
  std::string debug() const;
  bool operator==(const LlmError&) const = default;
};

using RepairResult = std::expected<std::string, LlmError>;

// ---- Wire records written to servers (member names are the field names) ----

struct ChatMessage {
  std::string role;
  std::string content;
};
struct ThinkingOff {
  bool enable_thinking = false;
};
struct ChatRequest {
  std::string model;
  std::vector<ChatMessage> messages;
  float temperature = 0.0f;
  std::uint32_t max_tokens = 0;
  bool stream = false;
  std::optional<ThinkingOff> chat_template_kwargs;  // left out of the JSON when absent
};
struct TokReq {
  std::string content;
};
// Members in declared order; an absent `chat_template_kwargs` is left out.
json::Dom to_json(const ChatRequest& request);
json::Dom to_json(const TokReq& request);

// ---- Wire records read from servers ----
// Unknown members are ignored; a duplicate or missing required member, or a
// value of the wrong type, rejects the whole answer; an array of the members'
// values by position is accepted too.

struct ResponseMessage {
  std::optional<std::string> content;  // missing or null: absent
  std::optional<std::string> reasoning;
};
struct Choice {
  ResponseMessage message;
};
struct ChatResponse {
  std::vector<Choice> choices;  // every choice must parse
};
struct TokResp {
  std::size_t tokens = 0;  // the number of elements, whatever they are
};
std::expected<ChatResponse, std::string> parse_chat_response(std::string_view body);
std::expected<TokResp, std::string> parse_tok_resp(std::string_view body);

// The seconds of a "retry-after" value: visible ASCII and tabs only, trimmed,
// decimal with an optional "+", at most 64 bits. Anything else (the date form
// included) gives none.
std::optional<std::uint64_t> retry_after_seconds(std::string_view value);

// Removes closed "<think>" blocks (an unclosed one runs to the end), then the
// same for "<reasoning>", then trims White_Space at both ends. Tags match
// exactly; a closing tag without an opening one stays.
std::string strip_reasoning(std::string_view text);

// An HTTP client made for one overall time limit, covering resolution,
// connecting, sending and reading the whole answer. Any status is an answer.
class ChatClient {
 public:
  // Cannot fail.
  static ChatClient create(std::uint64_t timeout_ms);

  // One chat completion of `text` under `system_prompt`, answers capped at
  // `max_tokens`. Every failure is an LlmError; the body of a non-2xx answer is
  // never read.
  RepairResult repair_capped(const Endpoint& endpoint, std::string_view system_prompt, std::string_view text,
                             std::uint32_t max_tokens) const;
  // The server's token count of `text` ("/tokenize", with the endpoint's key
  // when it has one); none when no count could be had. The status is not looked at.
  std::optional<std::size_t> tokenize_count(const Endpoint& endpoint, std::string_view text) const;
  // True when a GET of `url` (with `key` as Bearer when given) answers
  // 200..299; every failure gives false.
  bool health_ok(std::string_view url, const std::optional<std::string>& key = std::nullopt) const;

  std::uint64_t timeout_ms() const { return timeout_ms_; }

 private:
  explicit ChatClient(std::uint64_t timeout_ms) : timeout_ms_(timeout_ms) {}
  std::uint64_t timeout_ms_;
};

}  // namespace orvane_core::byo

namespace orvane_core::pipeline {

// The repair step of the cleanup stage, whoever serves it (the user's endpoint
// or the local server). Called through a const reference, at most once per
// dictation, on the engine's thread.
class TextRepair {
 public:
  virtual ~TextRepair() = default;
  // The repaired text, or why there is none.
  virtual byo::RepairResult repair(std::string_view text) const = 0;
};

}  // namespace orvane_core::pipeline

namespace orvane_core::byo {

// The outcome of a connection test.
struct Reachability {
  enum class Kind : std::uint8_t { Ok, RejectedKey, RateLimited, Answered, NoAnswer };
  Kind kind = Kind::NoAnswer;
  std::optional<std::uint64_t> retry_after_s;  // RateLimited
  std::uint16_t status = 0;                    // Answered

  // The sentence in the active interface language (English fallback).
  std::string message() const;
  bool operator==(const Reachability&) const = default;
};

// The user's own endpoint as the cleanup's repairer, and its connection test.
class ByoRepair final : public pipeline::TextRepair {
 public:
  // Its client gets the endpoint's timeout. Cannot fail.
  static ByoRepair create(Endpoint endpoint, std::string system_prompt);

  // One chat completion with max_tokens = min(max(characters, 96), 2048) + 1024;
  // the exchange's error unchanged, no retry.
  RepairResult repair(std::string_view text) const override;
  // GET "/v1/models" with the key; never fails (a timeout is NoAnswer).
  Reachability reachable() const;

  const Endpoint& endpoint() const { return endpoint_; }
  const std::string& system_prompt() const { return system_prompt_; }

 private:
  ByoRepair(Endpoint endpoint, std::string system_prompt)
      : endpoint_(std::move(endpoint)),
        system_prompt_(std::move(system_prompt)),
        client_(ChatClient::create(endpoint_.timeout_ms)) {}
  Endpoint endpoint_;
  std::string system_prompt_;
  ChatClient client_;
};

// The max_tokens of a user-endpoint repair of a text of `characters` scalars.
std::uint32_t byo_max_tokens(std::size_t characters);

// The built-in repair instructions.
extern const std::string_view kRepairPrompt;

// `base` unchanged for no terms; otherwise `base`, two line feeds and
// "Spell these terms exactly as written if they occur: " with the terms joined
// by ", " and a full stop. Terms are used exactly as given.
std::string system_prompt(std::string_view base, std::span<const std::string> terms);

}  // namespace orvane_core::byo
