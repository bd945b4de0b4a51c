/*
 * Handles the wire side of the chat endpoint. It serialises chat and tokenize requests to JSON and
 * parses chat and tokenize responses through json::Record. It also holds small text helpers for
 * base URLs, Retry-After values and reasoning blocks. Response parsing fails as a whole when any
 * choice or message fails, and carries the reader's error text.
 */
#include <orvane/core/byo.hpp>
#include <orvane/core/http.hpp>

#include <fmt/format.h>

#include <orvane/core/unicode.hpp>

namespace orvane_core::byo {
namespace {

void drop_trailing_slashes(std::string_view& s) {
  while (s.ends_with('/')) s.remove_suffix(1);
}

// Both members are optional strings that default to absent. A message with neither still parses,
// and read_completion judges it later.
std::expected<ResponseMessage, std::string> read_message(const json::Value& v) {
  auto rec = json::Record::open(v, "struct ResponseMessage", {"content", "reasoning"}, json::Repeats::Fail);
  if (!rec) return std::unexpected(rec.error());
  ResponseMessage m;
  auto content = json::optional_field<std::string>(*rec, "content", std::nullopt, json::read_string);
  if (!content) return std::unexpected(content.error());
  auto reasoning = json::optional_field<std::string>(*rec, "reasoning", std::nullopt, json::read_string);
  if (!reasoning) return std::unexpected(reasoning.error());
  m.content = std::move(*content);
  m.reasoning = std::move(*reasoning);
  return m;
}

std::expected<Choice, std::string> read_choice(const json::Value& v) {
  auto rec = json::Record::open(v, "struct Choice", {"message"}, json::Repeats::Fail);
  if (!rec) return std::unexpected(rec.error());
  auto message = rec->require("message");
  if (!message) return std::unexpected(message.error());
  auto m = read_message(**message);
  if (!m) return std::unexpected(m.error());
  return Choice{std::move(*m)};
}

// The array a record member must hold, or the reader's type error.
std::expected<const json::Value*, std::string> require_array(const json::Record& rec, std::string_view key) {
  auto v = rec.require(key);
  if (!v) return std::unexpected(v.error());
  // Built through json::at, so the text takes the same form as the reader's own type errors.
  if ((*v)->type != json::Value::Type::Array)
    return std::unexpected(
        json::at(**v, fmt::format("invalid type: {}, expected a sequence", json::describe(**v))));
  return *v;
}

// Removes each block from the first open tag to the first close tag after it, repeating until no
// open tag is left. "a<think>x</think>b" becomes "ab", and "a<think>x" becomes "a".
void remove_blocks(std::string& s, std::string_view open, std::string_view close) {
  for (;;) {
    const auto start = s.find(open);
    if (start == std::string::npos) return;
    const auto end = s.find(close, start);
    if (end == std::string::npos) {
      s.resize(start);  // an unclosed block runs to the end
      return;
    }
    s.erase(start, end + close.size() - start);
  }
}

}  // namespace

std::string_view debug_name(EndpointKind kind) {
  return kind == EndpointKind::LocalLoopback ? "LocalLoopback" : "External";
}

std::string Endpoint::normalise_base_url(std::string_view url) {
  std::string_view s = unicode::trim(url);
  drop_trailing_slashes(s);
  if (s.ends_with("/v1")) s.remove_suffix(3);
  drop_trailing_slashes(s);
  return std::string(s);
}

std::string LlmError::debug() const {
  switch (kind) {
    case Kind::Unreachable: return fmt::format("Unreachable({})", message);
    case Kind::Protocol: return fmt::format("Protocol({})", message);
    case Kind::Empty: return "Empty";
    case Kind::TooLong: return "TooLong";
    case Kind::ReasoningOnly: return "ReasoningOnly";
    case Kind::RateLimited:
      return retry_after_s ? fmt::format("RateLimited(Some({}))", *retry_after_s) : "RateLimited(None)";
    case Kind::AuthRejected: return fmt::format("AuthRejected({})", status);
    case Kind::HttpStatus: return fmt::format("HttpStatus({})", status);
  }
  return "?";
}

json::Dom to_json(const ChatRequest& request) {
  json::Dom d = json::Dom::object();
  d["model"] = request.model;
  json::Dom messages = json::Dom::array();
  for (const ChatMessage& m : request.messages) {
    json::Dom one = json::Dom::object();
    one["role"] = m.role;
    one["content"] = m.content;
    messages.push_back(std::move(one));
  }
  d["messages"] = std::move(messages);
  d["temperature"] = request.temperature;
  d["max_tokens"] = request.max_tokens;
  d["stream"] = request.stream;
  // The member is written only when set, and holds just enable_thinking.
  if (request.chat_template_kwargs) {
    json::Dom kwargs = json::Dom::object();
    kwargs["enable_thinking"] = request.chat_template_kwargs->enable_thinking;
    d["chat_template_kwargs"] = std::move(kwargs);
  }
  return d;
}

json::Dom to_json(const TokReq& request) {
  json::Dom d = json::Dom::object();
  d["content"] = request.content;
  return d;
}

std::expected<ChatResponse, std::string> parse_chat_response(std::string_view body) {
  auto v = json::parse(body);
  if (!v) return std::unexpected(v.error());
  auto rec = json::Record::open(*v, "struct ChatResponse", {"choices"}, json::Repeats::Fail);
  if (!rec) return std::unexpected(rec.error());
  auto choices = require_array(*rec, "choices");
  if (!choices) return std::unexpected(choices.error());
  ChatResponse r;
  // Choices keep the server's order; read_completion uses only the first.
  for (const json::Value& item : (*choices)->items) {
    auto c = read_choice(item);
    if (!c) return std::unexpected(c.error());
    r.choices.push_back(std::move(*c));
  }
  return r;
}

std::expected<TokResp, std::string> parse_tok_resp(std::string_view body) {
  auto v = json::parse(body);
  if (!v) return std::unexpected(v.error());
  auto rec = json::Record::open(*v, "struct TokResp", {"tokens"}, json::Repeats::Fail);
  if (!rec) return std::unexpected(rec.error());
  auto tokens = require_array(*rec, "tokens");
  if (!tokens) return std::unexpected(tokens.error());
  // Only the array's length matters; its items are never read.
  return TokResp{(*tokens)->items.size()};
}

// Any byte outside printable ASCII other than tab rejects the value. Spaces and tabs at either end
// are trimmed, and the rest must parse as a decimal, so " 30\t" gives 30.
std::optional<std::uint64_t> retry_after_seconds(std::string_view value) {
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (u != 0x09 && (u < 0x20 || u > 0x7E)) return std::nullopt;
  }
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return http::parse_decimal_u64(value);
}

std::string strip_reasoning(std::string_view text) {
  std::string s(text);
  // Think blocks first, so a reasoning block inside one goes with it.
  remove_blocks(s, "<think>", "</think>");
  remove_blocks(s, "<reasoning>", "</reasoning>");
  // Whatever surrounded the removed blocks is trimmed too, so "<think>x</think> Hi" gives "Hi".
  return std::string(unicode::trim(s));
}

}  // namespace orvane_core::byo
