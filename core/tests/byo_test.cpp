/*
 * Tests the user-endpoint chat client and its helpers against a fake LLM server. Base URLs are
 * normalised, reasoning blocks are stripped, and Retry-After is parsed as plain seconds only. The
 * tests check the exact JSON request body and headers that ChatClient::repair_capped sends. They
 * check how each answer shape or HTTP status maps to text or to an LlmError kind, and the health
 * and tokenize probes. ByoRepair is tested for sizing max_tokens from the input, probing
 * /v1/models for reachability, and the English message for each outcome. The system prompt's term
 * suffix and the shape of the built-in repair prompt are checked last.
 */
#include <orvane/core/byo.hpp>

#include <gtest/gtest.h>

#include <orvane/core/i18n.hpp>

#include "support/fake_llm_server.hpp"

using namespace orvane_core;
using byo::ChatClient;
using byo::Endpoint;
using byo::LlmError;
using byo::Reachability;
using orvane_test::FakeLlmServer;
using orvane_test::Reply;

namespace {

// The chat route is the key for scripting and inspecting the fake server's answers and requests.
constexpr const char* kChat = "/v1/chat/completions";

// Unlike the speech tests' helper, this one keeps the base as given, without normalising it, and
// stores no key by default. It marks the endpoint External.
Endpoint endpoint_at(const std::string& base, std::optional<std::string> key = std::nullopt) {
  Endpoint e;
  e.base_url = base;
  e.model = "gpt-test";
  e.api_key = std::move(key);
  e.timeout_ms = 5000;
  e.kind = byo::EndpointKind::External;
  return e;
}

// Wraps one message object in a single-choice completion body with finish_reason "stop".
std::string chat_body(std::string_view message_json) {
  return "{\"choices\":[{\"index\":0,\"message\":" + std::string(message_json) +
         ",\"finish_reason\":\"stop\"}]}";
}

// Reduces a result to one string: "text:" followed by the text, or the error's debug form. The
// table below compares rows against prefixes of this.
std::string outcome(const byo::RepairResult& r) { return r ? "text:" + *r : r.error().debug(); }

}  // namespace

// Surrounding white space, including non-ASCII white space, is trimmed and trailing slashes are
// dropped. Only one trailing lower-case "/v1" is removed, so "/v1/v1" keeps one. "V1" and other
// case are left untouched, and a base that is only "/v1" becomes empty.
TEST(Endpoint, NormaliseBaseUrl) {
  const std::pair<std::string, std::string> rows[] = {
      {"  http://127.0.0.1:8080/v1/ \t", "http://127.0.0.1:8080"},
      {"https://host/api/v1", "https://host/api"},
      {"https://host/v1/v1", "https://host/v1"},
      {"https://host/V1", "https://host/V1"},
      {"https://host//", "https://host"},
      {"https://host/v1//", "https://host"},
      {"HTTPS://Host:99/Path", "HTTPS://Host:99/Path"},
      {"\u00a0http://h/v1\u2003", "http://h"},  // White_Space beyond ASCII
      {" \t\n", ""},
      {"/v1", ""},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(Endpoint::normalise_base_url(in), want) << in;
  EXPECT_EQ(byo::debug_name(byo::EndpointKind::LocalLoopback), "LocalLoopback");
  EXPECT_EQ(byo::debug_name(byo::EndpointKind::External), "External");
}

// Only exact lower-case <think> and <reasoning> tags with no inner blank are stripped. An unclosed
// block removes everything after its opening tag, and the result is trimmed at both ends.
TEST(StripReasoning, BlocksAndTags) {
  const std::pair<std::string, std::string> rows[] = {
      {"<think>plan it</think>\n\nSend it Wednesday.", "Send it Wednesday."},
      {"one <think>a</think> two <think>b</think> three", "one  two  three"},  // inner blanks stay
      {"Keep this <think>and drop the rest", "Keep this"},
      {"<reasoning>why</reasoning> Fine.", "Fine."},
      {"<think>x <reasoning>y</think> z", "z"},        // think blocks go first
      {"a </think> b", "a </think> b"},                // a lone closing tag stays
      {"<Think>kept</Think>", "<Think>kept</Think>"},  // exact lower case only
      {"<think >kept</think >", "<think >kept</think >"},
      {"<reasoning>x", ""},
      {"  plain  ", "plain"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(byo::strip_reasoning(in), want) << in;
}

// Only optional blanks, an optional "+", and ASCII digits that fit in 64 bits are accepted.
// Anything else gives no value, including a sign of "-", a fraction, an HTTP date, a trailing
// control byte, or one past UINT64_MAX.
TEST(RetryAfter, OnlyPlainSeconds) {
  const std::pair<std::string, std::optional<std::uint64_t>> rows[] = {
      {"20", 20},
      {"  +7\t", 7},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // overflow
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
      {"2\x7f", std::nullopt},
      {"\xd9\xa2", std::nullopt},  // an Arabic-Indic digit is not ASCII
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(byo::retry_after_seconds(in), want) << in;
}

// The request is sent as pretty-printed JSON with two-space indentation. The body holds the model,
// a system message and a user message, temperature 0.0, the cap as max_tokens, and stream false.
TEST(ChatWire, RequestBodyHeadersAndUrl) {
  FakeLlmServer srv;
  srv.on(kChat, {200, chat_body(R"({"content":"ok"})")});
  const ChatClient client = ChatClient::create(5000);

  // A trailing slash is dropped before the path goes on; no key, no Authorization.
  ASSERT_TRUE(client.repair_capped(endpoint_at(srv.base() + "/"), "Be brief.", "the text", 1120));
  auto seen = srv.seen(kChat);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(seen[0].has_header("Authorization"));
  EXPECT_EQ(seen[0].body,
            "{\n"
            "  \"model\": \"gpt-test\",\n"
            "  \"messages\": [\n"
            "    {\n"
            "      \"role\": \"system\",\n"
            "      \"content\": \"Be brief.\"\n"
            "    },\n"
            "    {\n"
            "      \"role\": \"user\",\n"
            "      \"content\": \"the text\"\n"
            "    }\n"
            "  ],\n"
            "  \"temperature\": 0.0,\n"
            "  \"max_tokens\": 1120,\n"
            "  \"stream\": false\n"
            "}");

  // The local server's endpoint asks for thinking off; the key goes as stored.
  Endpoint local = endpoint_at(srv.base(), "sk- with blank");
  // thinking_off adds chat_template_kwargs with enable_thinking false as the last member of the
  // body.
  local.thinking_off = true;
  ASSERT_TRUE(client.repair_capped(local, "", "x", 7));
  seen = srv.seen(kChat);
  ASSERT_EQ(seen.size(), 2u);
  // The key is sent after "Bearer " exactly as stored, inner blank included.
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer sk- with blank");
  EXPECT_NE(seen[1].body.find("  \"stream\": false,\n  \"chat_template_kwargs\": {\n"
                              "    \"enable_thinking\": false\n  }\n}"),
            std::string::npos)
      << seen[1].body;
}

TEST(ChatWire, AnswersMapToTextOrError) {
  struct Row {
    const char* what;
    Reply reply;
    std::string want;
  };
  const std::string big_ok = chat_body(R"({"content":"Fine."})");
  // A 201 also counts as success, and a bare nested array is read by position as a record. Each
  // error row is matched as a prefix of its debug string, such as "AuthRejected(401)" or
  // "RateLimited(Some(20))".
  const Row rows[] = {
      {"plain",
       {200, chat_body(R"({"role":"assistant","content":"Send it Wednesday.","tool_calls":[]})")},
       "text:Send it Wednesday."},
      {"answer kept as is inside", {201, chat_body(R"({"content":"  a  b  "})")}, "text:a  b"},
      {"records by position", {200, R"([[[["By position.", null]]]])"}, "text:By position."},
      {"only the first choice is used",
       {200, R"({"choices":[{"message":{"content":"first"}},{"message":{"content":"second"}}]})"},
       "text:first"},
      {"closed think block",
       {200, chat_body(R"({"content":"<think>hmm</think>\n\nThe sentence."})")},
       "text:The sentence."},
      {"no choices", {200, R"({"choices":[]})"}, "Empty"},
      {"blank content", {200, chat_body(R"({"content":"  \n "})")}, "Empty"},
      {"null content, reasoning",
       {200, chat_body(R"({"content":null,"reasoning":"let me see"})")},
       "ReasoningOnly"},
      {"null content, blank reasoning", {200, chat_body(R"({"content":null,"reasoning":"  "})")}, "Empty"},
      {"unclosed think", {200, chat_body(R"({"content":"<think>and on and on"})")}, "ReasoningOnly"},
      {"only a reasoning block", {200, chat_body(R"({"content":"<reasoning>x</reasoning>"})")}, "Empty"},
      {"stripped empty, reasoning member",
       {200, chat_body(R"({"content":"<reasoning>x</reasoning>","reasoning":"r"})")},
       "ReasoningOnly"},
      {"html", {200, "<html><body>hello</body></html>"}, "Protocol"},
      {"second choice malformed",
       {200, R"({"choices":[{"message":{"content":"fine"}},{"message":"oops"}]})"},
       "Protocol"},
      {"content parts", {200, chat_body(R"({"content":[{"type":"text","text":"x"}]})")}, "Protocol"},
      {"missing choices", {200, R"({"id":"x"})"}, "Protocol"},
      {"missing message", {200, R"({"choices":[{"index":0}]})"}, "Protocol"},
      {"duplicate member", {200, R"({"choices":[],"choices":[{"message":{"content":"x"}}]})"}, "Protocol"},
      {"body cut short", {200, big_ok, {}, big_ok.size() / 2}, "Protocol"},
      {"401", {401, "{}"}, "AuthRejected(401)"},
      {"403", {403, "{}"}, "AuthRejected(403)"},
      {"404", {404, "not json"}, "HttpStatus(404)"},
      {"500", {500, chat_body(R"({"content":"ignored"})")}, "HttpStatus(500)"},
      {"302 without target", {302, ""}, "HttpStatus(302)"},
      {"429 seconds", {429, "", {{"Retry-After", "20"}}}, "RateLimited(Some(20))"},
      {"429 plus and blanks", {429, "", {{"retry-after", " +7 "}}}, "RateLimited(Some(7))"},
      {"429 negative", {429, "", {{"Retry-After", "-1"}}}, "RateLimited(None)"},
      {"429 fraction", {429, "", {{"Retry-After", "1.5"}}}, "RateLimited(None)"},
      {"429 date", {429, "", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}}, "RateLimited(None)"},
      {"429 none", {429, "slow down"}, "RateLimited(None)"},
      // The body of a failing status is never read, so a broken one changes nothing.
      {"429 broken body", {429, std::string(4096, 'x'), {{"Retry-After", "3"}}, 10}, "RateLimited(Some(3))"},
  };
  FakeLlmServer srv;
  const ChatClient client = ChatClient::create(5000);
  for (const Row& row : rows) {
    srv.on(kChat, row.reply);
    const auto got = client.repair_capped(endpoint_at(srv.base()), "sys", "text", 100);
    const std::string shown = outcome(got);
    // Each row is compared only by its prefix, so error rows need not match the rest of the debug
    // text.
    EXPECT_EQ(shown.substr(0, row.want.size()), row.want) << row.what << ": " << shown;
    // A protocol error must still carry a non-empty message explaining what was wrong with the
    // body.
    if (row.want == "Protocol") {
      ASSERT_FALSE(got);
      EXPECT_FALSE(got.error().message.empty()) << row.what;
    }
  }
}

TEST(ChatWire, NoAnswerIsUnreachable) {
  const ChatClient client = ChatClient::create(2000);
  // A closed local port and a string that is not a URL both give Unreachable with a message.
  // Health on that port is false, and tokenize gives no count.
  const std::string base = "http://127.0.0.1:" + std::to_string(orvane_test::closed_port());
  auto r = client.repair_capped(endpoint_at(base), "s", "t", 10);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LlmError::Kind::Unreachable);
  EXPECT_FALSE(r.error().message.empty());

  r = client.repair_capped(endpoint_at("not a url at all"), "s", "t", 10);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, LlmError::Kind::Unreachable);
  EXPECT_FALSE(client.health_ok(base + "/health"));
  EXPECT_EQ(client.tokenize_count(endpoint_at(base), "x"), std::nullopt);
}

TEST(ChatWire, TokenizeCountsAnyAnswerThatParses) {
  FakeLlmServer srv;
  const ChatClient client = ChatClient::create(5000);
  // A 500 status is still counted, because any body that parses with a tokens array is counted by
  // its element count, whatever each element's type.
  srv.on("/tokenize", {500, R"({"tokens":[1,"two",{"id":3}]})"});
  // The base ends in "//", and both slashes are dropped before "/tokenize" is added.
  EXPECT_EQ(client.tokenize_count(endpoint_at(srv.base() + "//", "secret"), "three words here"), 3u);
  const auto seen = srv.seen("/tokenize");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer secret");  // the local server checks it
  EXPECT_EQ(seen[0].body, "{\n  \"content\": \"three words here\"\n}");

  // A body that is not JSON, or a tokens member that is not an array, gives no count.
  srv.on("/tokenize", {200, "three"});
  EXPECT_EQ(client.tokenize_count(endpoint_at(srv.base()), "x"), std::nullopt);
  srv.on("/tokenize", {200, R"({"tokens":3})"});
  EXPECT_EQ(client.tokenize_count(endpoint_at(srv.base()), "x"), std::nullopt);
}

// Only a 2xx status counts as healthy; the 404 from an unscripted route and a 503 while loading
// are both false.
TEST(ChatWire, HealthIsAnyTwoHundred) {
  FakeLlmServer srv;
  const ChatClient client = ChatClient::create(5000);
  EXPECT_FALSE(client.health_ok(srv.base() + "/health"));  // 404
  srv.on("/health", {503, R"({"status":"loading model"})"});
  EXPECT_FALSE(client.health_ok(srv.base() + "/health"));
  srv.on("/health", {200, R"({"status":"ok"})"});
  EXPECT_TRUE(client.health_ok(srv.base() + "/health"));
  srv.on("/health", {204, ""});
  EXPECT_TRUE(client.health_ok(srv.base() + "/health"));
}

// The floor is 1120, which both 0 and 12 characters get. The cap grows with the input, with 500
// giving 1524 and 3000 giving 3072.
TEST(ByoRepair, MaxTokensFollowTheCharacters) {
  EXPECT_EQ(byo::byo_max_tokens(0), 1120u);
  EXPECT_EQ(byo::byo_max_tokens(12), 1120u);
  EXPECT_EQ(byo::byo_max_tokens(500), 1524u);
  EXPECT_EQ(byo::byo_max_tokens(3000), 3072u);

  FakeLlmServer srv;
  srv.on(kChat, {200, chat_body(R"({"content":"ok"})")});
  std::string urdu;
  for (int i = 0; i < 100; ++i) urdu += "\u0628";  // 100 letters, 200 bytes
  const auto repairer = byo::ByoRepair::create(endpoint_at(srv.base()), "prompt");
  ASSERT_TRUE(repairer.repair(urdu));
  const auto seen = srv.seen(kChat);
  ASSERT_EQ(seen.size(), 1u);
  // 100 Urdu letters, taking 200 bytes, give a cap of 1124.
  EXPECT_NE(seen[0].body.find("\"max_tokens\": 1124,"), std::string::npos);
  // A user endpoint built through ByoRepair never carries chat_template_kwargs.
  EXPECT_EQ(seen[0].body.find("chat_template_kwargs"), std::string::npos);  // a user endpoint never
  EXPECT_NE(seen[0].body.find("\"content\": \"prompt\""), std::string::npos);
}

TEST(ByoRepair, ReachabilityByStatus) {
  struct Row {
    Reply reply;
    Reachability want;
  };
  // A 200 counts as Ok even when the body is not a model list, and 401 and 403 both mean
  // RejectedKey. A 429 carries the parsed Retry-After or none, and any other status is Answered
  // with that status.
  const Row rows[] = {
      {{200, "not a model list"}, {Reachability::Kind::Ok, {}, 0}},
      {{401, ""}, {Reachability::Kind::RejectedKey, {}, 0}},
      {{403, ""}, {Reachability::Kind::RejectedKey, {}, 0}},
      {{429, "", {{"Retry-After", "20"}}}, {Reachability::Kind::RateLimited, 20, 0}},
      {{429, "", {{"Retry-After", "soon"}}}, {Reachability::Kind::RateLimited, std::nullopt, 0}},
      {{500, ""}, {Reachability::Kind::Answered, {}, 500}},
  };
  FakeLlmServer srv;
  const auto keyed = byo::ByoRepair::create(endpoint_at(srv.base() + "/", "k1"), "");
  for (const Row& row : rows) {
    srv.on("/v1/models", row.reply);
    EXPECT_EQ(keyed.reachable(), row.want) << row.reply.status;
  }
  const auto seen = srv.seen("/v1/models");
  // Every probe is a GET with the key and no body, made once for each row.
  ASSERT_EQ(seen.size(), std::size(rows));
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer k1");
  EXPECT_FALSE(seen[0].has_header("Content-Type"));
  EXPECT_TRUE(seen[0].body.empty());

  // A base that already carried a doubled /v1 keeps one: the server answers 404.
  const auto doubled =
      byo::ByoRepair::create(endpoint_at(Endpoint::normalise_base_url(srv.base() + "/v1/v1")), "");
  EXPECT_EQ(doubled.reachable(), (Reachability{Reachability::Kind::Answered, {}, 404}));
  EXPECT_FALSE(srv.seen("/v1/v1/models").back().has_header("Authorization"));

  const std::string closed = "http://127.0.0.1:" + std::to_string(orvane_test::closed_port());
  // A closed port gives NoAnswer, as distinct from Answered with a status.
  EXPECT_EQ(byo::ByoRepair::create(endpoint_at(closed), "").reachable().kind, Reachability::Kind::NoAnswer);
}

TEST(ByoRepair, ReachabilityMessagesInEnglish) {
  // Switching the UI to English makes the messages come out as the fallback texts compared below.
  i18n::set_language("en", {});
  using K = Reachability::Kind;
  // A rate limit with no Retry-After mentions per-minute metering, and one with a value names the
  // seconds as given, however large.
  const std::pair<Reachability, std::string> rows[] = {
      {{K::Ok, {}, 0}, "answered, and accepted the key"},
      {{K::RejectedKey, {}, 0},
       "answered, but refused the key; the endpoint is fine and the key is wrong or missing"},
      {{K::RateLimited, {}, 0},
       "answered and the key is good, but this account is rate limited right now; free tiers meter per minute"},
      {{K::RateLimited, 20, 0},
       "answered and the key is good, but this account is rate limited right now; it asks for 20 seconds"},
      {{K::RateLimited, 123456, 0},
       "answered and the key is good, but this account is rate limited right now; it asks for 123456 seconds"},
      {{K::Answered, {}, 404},
       "answered with HTTP 404; if that is 404, check whether the base URL needs or already has /v1"},
      {{K::NoAnswer, {}, 0}, "nothing answered; check the host, the port, and whether the server is running"},
  };
  for (const auto& [r, want] : rows) EXPECT_EQ(r.message(), want);
}

// With no terms the prompt is unchanged. Otherwise the terms are joined by ", " exactly as given,
// blanks, empty entries and duplicates included, and the list ends with a full stop.
TEST(SystemPrompt, TermsAreAppendedAsGiven) {
  EXPECT_EQ(byo::system_prompt(byo::kRepairPrompt, {}), byo::kRepairPrompt);
  const std::vector<std::string> terms = {"A", "B"};
  EXPECT_EQ(
      byo::system_prompt(byo::kRepairPrompt, terms),
      std::string(byo::kRepairPrompt) + "\n\nSpell these terms exactly as written if they occur: A, B.");
  const std::vector<std::string> odd = {" Kubernetes", "", "Kubernetes"};
  EXPECT_EQ(byo::system_prompt("P", odd),
            "P\n\nSpell these terms exactly as written if they occur:  Kubernetes, , Kubernetes.");
}

// The built-in prompt ends in exactly one newline.
TEST(SystemPrompt, RepairPromptShape) {
  const std::string_view p = byo::kRepairPrompt;
  ASSERT_TRUE(p.ends_with("\n"));
  EXPECT_FALSE(p.ends_with("\n\n"));
  // Every example is an input line followed at once by its output line.
  std::size_t pairs = 0;
  // Each "Input: " line must be followed at once by a line starting "Output: ", and there must be
  // 11 such pairs.
  for (std::size_t at = p.find("\nInput: "); at != std::string_view::npos; at = p.find("\nInput: ", at + 1)) {
    const auto eol = p.find('\n', at + 1);
    ASSERT_NE(eol, std::string_view::npos);
    EXPECT_EQ(p.substr(eol + 1, 8), "Output: ");
    ++pairs;
  }
  EXPECT_EQ(pairs, 11u);
  EXPECT_NE(p.find("Input: So send it Tuesday no Wednesday\nOutput: Send it Wednesday.\n"),
            std::string_view::npos);
  EXPECT_NE(p.find("no, er no, or no, sorry, I mean,\nactually, make it, rather"), std::string_view::npos);
}
