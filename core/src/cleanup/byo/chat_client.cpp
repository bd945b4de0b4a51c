/*
 * Sends chat-completion, tokenize and health requests to a user-supplied endpoint and turns each
 * HTTP outcome into a result. Every request passes through detail::exchange, which streams the
 * response into an Answer. It reads the body only when a per-status predicate asks for it, and
 * stops at a byte limit. repair_capped maps the status onto LlmError kinds and hands complete 2xx
 * bodies to read_completion.
 */
#include <orvane/core/byo.hpp>

#include <fmt/format.h>

#include <algorithm>

#include <orvane/core/unicode.hpp>

#include "cleanup/byo/exchange.hpp"

namespace orvane_core::byo {

namespace detail {

Answer exchange(const http::Request& request, const std::function<bool(int)>& want_body,
                std::size_t body_limit) {
  Answer a;
  bool too_large = false;
  http::Sink sink;
  // The predicate's answer decides whether the body is read; the status and headers are kept
  // either way.
  sink.on_head = [&](const http::Response& head) {
    a.status = head.status;
    a.headers = head.headers;
    return want_body(head.status);
  };
  sink.on_data = [&](std::string_view piece) {
    // Refusing the piece that would cross the limit aborts the stream, so the body never exceeds
    // body_limit bytes. too_large lets the failure text name that cause instead of the client's
    // message.
    if (a.body.size() + piece.size() > body_limit) {
      too_large = true;
      return false;
    }
    a.body.append(piece);
    return true;
  };
  auto r = http::stream(request, sink);
  if (r) {
    a.body_complete = true;
    return a;
  }
  // A head that arrived before the failure still counts as an answer.
  if (a.status == 0) a.status = r.error().status;
  a.timed_out = r.error().kind == http::Error::Kind::Timeout;
  a.failure = too_large ? fmt::format("the answer is larger than {} bytes", body_limit) : r.error().message;
  return a;
}

std::string join_url(std::string_view base_url, std::string_view path) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return fmt::format("{}{}", base_url, path);
}

std::chrono::milliseconds limit(std::uint64_t timeout_ms) {
  constexpr std::uint64_t most = 24ull * 3600 * 1000;  // far beyond any sensible limit
  // Clamped to 1 through 86,400,000 ms (one day), so the signed cast is always in range.
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::clamp<std::uint64_t>(timeout_ms, 1, most)));
}

void add_bearer(std::vector<http::Header>& headers, const Endpoint& endpoint) {
  if (endpoint.api_key) headers.push_back({"Authorization", fmt::format("Bearer {}", *endpoint.api_key)});
}

}  // namespace detail

namespace {

// An incomplete or unparsable body is a protocol error, no choices is empty, and only the first
// choice is read. Blank content is reasoning_only when the reasoning field has text. Content such
// as "<think>plan</think>" strips to nothing; then reasoning text, or "think" anywhere in the raw
// content, makes it reasoning_only.
RepairResult read_completion(const detail::Answer& a) {
  if (!a.body_complete) return std::unexpected(LlmError::protocol(a.failure));
  auto parsed = parse_chat_response(a.body);
  if (!parsed) return std::unexpected(LlmError::protocol(parsed.error()));
  if (parsed->choices.empty()) return std::unexpected(LlmError::empty());
  const ResponseMessage& m = parsed->choices.front().message;
  const bool has_reasoning = m.reasoning && !unicode::trim(*m.reasoning).empty();
  if (!m.content || unicode::trim(*m.content).empty())
    return std::unexpected(has_reasoning ? LlmError::reasoning_only() : LlmError::empty());
  std::string text = strip_reasoning(*m.content);
  if (!text.empty()) return text;
  const bool thought = has_reasoning || m.content->find("think") != std::string::npos;
  return std::unexpected(thought ? LlmError::reasoning_only() : LlmError::empty());
}

}  // namespace

ChatClient ChatClient::create(std::uint64_t timeout_ms) { return ChatClient(timeout_ms); }

RepairResult ChatClient::repair_capped(const Endpoint& endpoint, std::string_view system_prompt,
                                       std::string_view text, std::uint32_t max_tokens) const {
  ChatRequest body;
  body.model = endpoint.model;
  body.messages = {{"system", std::string(system_prompt)}, {"user", std::string(text)}};
  body.temperature = 0.0f;
  body.max_tokens = max_tokens;
  body.stream = false;
  if (endpoint.thinking_off) body.chat_template_kwargs = ThinkingOff{false};

  http::Request req;
  req.method = "POST";
  req.url = detail::join_url(endpoint.base_url, "/v1/chat/completions");
  req.headers = {{"Content-Type", "application/json"}};
  detail::add_bearer(req.headers, endpoint);
  req.body = json::pretty(to_json(body));
  req.timeout = detail::limit(timeout_ms_);

  const detail::Answer a = detail::exchange(req, detail::is_success);
  // Status 0 means no head arrived; a timeout also lands here as unreachable.
  if (a.status == 0) return std::unexpected(LlmError::unreachable(a.failure));
  if (detail::is_success(a.status)) return read_completion(a);
  const auto status = static_cast<std::uint16_t>(a.status);
  if (status == 401 || status == 403) return std::unexpected(LlmError::auth_rejected(status));
  if (status == 429) {
    std::optional<std::uint64_t> seconds;
    // A temporary Response reuses its header lookup on the captured headers. An absent or
    // unparsable Retry-After leaves seconds empty.
    if (const auto v = http::Response{0, a.headers, {}}.header("retry-after"))
      seconds = retry_after_seconds(*v);
    return std::unexpected(LlmError::rate_limited(seconds));
  }
  return std::unexpected(LlmError::http_status(status));
}

std::optional<std::size_t> ChatClient::tokenize_count(const Endpoint& endpoint, std::string_view text) const {
  http::Request req;
  req.method = "POST";
  req.url = detail::join_url(endpoint.base_url, "/tokenize");
  req.headers = {{"Content-Type", "application/json"}};
  detail::add_bearer(req.headers, endpoint);
  req.body = json::pretty(to_json(TokReq{std::string(text)}));
  req.timeout = detail::limit(timeout_ms_);
  // The body is read for any status. A failed read, or an answer without a tokens array, gives
  // nullopt.
  const detail::Answer a = detail::exchange(req, [](int) { return true; });
  if (!a.body_complete) return std::nullopt;
  auto parsed = parse_tok_resp(a.body);
  if (!parsed) return std::nullopt;
  return parsed->tokens;
}

bool ChatClient::health_ok(std::string_view url, const std::optional<std::string>& key) const {
  http::Request req;
  req.url = std::string(url);
  if (key) req.headers.push_back({"Authorization", fmt::format("Bearer {}", *key)});
  req.timeout = detail::limit(timeout_ms_);
  // The body is never read. Only a 2xx status counts, and no answer at all has status 0.
  return detail::is_success(detail::exchange(req, [](int) { return false; }).status);
}

}  // namespace orvane_core::byo
