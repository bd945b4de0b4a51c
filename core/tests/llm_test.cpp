/*
 * Tests for the local language-model helpers: checking that the server and model paths exist,
 * computing the repair token budget, building the server command line, finding a free port,
 * polling for readiness, spawning and reaping the server process, and sending repair requests.
 * Readiness waits take an injected clock. A VirtualClock moves time forward on each sleep, so the
 * 90-second deadline passes without real waiting. HTTP behaviour comes from a FakeLlmServer. Each
 * route's reply is set with on(), and the requests it received are read back with seen(). Spawn
 * tests write small shell scripts in place of the server binary and then check that no child
 * process is left behind.
 */
#include <orvane/core/llm.hpp>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "support/fake_llm_server.hpp"

using namespace orvane_core;
using llm::LlamaServer;
using llm::LlmPaths;
using orvane_test::FakeLlmServer;

namespace {

// Per-test scratch folder with the "orvane-llm" prefix. file() writes a text file into it and can
// mark it executable.
class TempDir : public orvane_test::TempDir {
 public:
  TempDir() : orvane_test::TempDir("orvane-llm") {}
  std::filesystem::path file(const std::string& name, const std::string& text,
                             bool executable = false) const {
    const auto p = path() / name;
    std::ofstream(p) << text;
    // Mode 0755 lets spawn execute the script. Files written without it are used to provoke the
    // "Permission denied" failure.
    if (executable) ::chmod(p.c_str(), 0755);
    return p;
  }
};

// Virtual time: sleeping moves the clock on, nothing waits.
struct VirtualClock {
  std::chrono::steady_clock::time_point t{};
  int sleeps = 0;
  // The returned WaitClock captures this, so the VirtualClock must outlive every wait that uses
  // it. Each sleep adds its duration to t and counts one call.
  llm::WaitClock clock() {
    return {[this] { return t; },
            [this](std::chrono::milliseconds d) {
              t += d;
              ++sleeps;
            }};
  }
};

// True when this process has no child left, running or unreaped.
bool no_children() {
  int status = 0;
  // With WNOHANG, a running child makes waitpid return 0 and an exited but unreaped child returns
  // its pid. Only an empty child list gives -1 with ECHILD.
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// The content is pasted in without JSON escaping, so callers must pass text with no quotes or
// backslashes.
std::string chat_body(std::string_view content) {
  return "{\"choices\":[{\"message\":{\"content\":\"" + std::string(content) + "\"}}]}";
}

// Builds a /tokenize reply with n entries, for example tokens(3) gives {"tokens":[7,7,7]}. The
// tests depend only on the count.
std::string tokens(std::size_t n) {
  std::string s = "{\"tokens\":[";
  for (std::size_t i = 0; i < n; ++i) s += (i ? ",7" : "7");
  return s + "]}";
}

}  // namespace

TEST(LlmPaths, BundledPathAndAvailability) {
  // An empty base folder yields the relative path llama/llama-server.
  EXPECT_EQ(llm::bundled_server_path(""), std::filesystem::path("llama/llama-server"));
  EXPECT_EQ(llm::bundled_server_path("/Applications/Orvane/bin"),
            std::filesystem::path("/Applications/Orvane/bin/llama/llama-server"));

  TempDir dir;
  const auto server = dir.file("server", "x", true);
  const auto model = dir.file("model.gguf", "x");
  EXPECT_TRUE((LlmPaths{server, model}.available()));
  EXPECT_FALSE((LlmPaths{server, dir.path() / "missing.gguf"}.available()));
  EXPECT_FALSE((LlmPaths{dir.path(), model}.available()));  // a folder is not a program
  EXPECT_FALSE((LlmPaths{"", model}.available()));
  // A path below a regular file cannot exist, so availability is false rather than an error.
  EXPECT_FALSE((LlmPaths{server / "below-a-file", model}.available()));
}

TEST(LlmBudget, ContextMinusPromptMinusInput) {
  struct Row {
    std::uint32_t ctx, system;
    std::uint64_t input;
    std::optional<std::uint32_t> max_tokens;  // none: TooLong
  };
  // Every row fits budget = ctx - system - input - 24. The budget is accepted only when it is at
  // least the input size and at least 32. Example: 2048 - 1300 - 362 - 24 = 362, which equals the
  // input and passes. With input 363 the budget is 361, so the result is TooLong.
  const Row rows[] = {
      {2048, 1300, 362, 362},  // a budget equal to the input passes
      {2048, 1300, 363, std::nullopt},
      {2048, 1300, 6, 718},
      {2048, 1983, 10, std::nullopt},  // budget 31: the floor of 32 applies to short inputs
      {2048, 1982, 10, 32},
      {2048, 0, 0, 2024},
      {2048, 3000, 0, std::nullopt},  // the prompt alone exceeds the context
      {2048, 100, std::uint64_t{1} << 40, std::nullopt},
  };
  for (const Row& r : rows) {
    // repair_budget returns an expected value: the max_tokens figure, or an LlmError whose kind is
    // checked below.
    const auto got = llm::repair_budget(r.ctx, r.system, r.input);
    if (r.max_tokens) {
      EXPECT_EQ(got, *r.max_tokens) << r.system << " " << r.input;
    } else {
      ASSERT_FALSE(got) << r.system << " " << r.input;
      EXPECT_EQ(got.error().kind, byo::LlmError::Kind::TooLong);
    }
  }
  // The estimate is two thirds of the character count, rounded down: 300 characters give 200, 4
  // characters give 2 and 1 character gives 0. Characters are counted, not UTF-8 bytes.
  EXPECT_EQ(llm::estimate_tokens(std::string(300, 'a')), 200u);
  EXPECT_EQ(llm::estimate_tokens("\u0627\u0628\u062a\u062b"), 2u);  // characters, not bytes
  EXPECT_EQ(llm::estimate_tokens("a"), 0u);
}

TEST(LlamaServer, CommandLine) {
  const LlmPaths paths{"/b/llama/llama-server", "/d/models/Qwen3-1.7B-Q4_K_M.gguf"};
  const std::vector<std::string> want = {"/b/llama/llama-server",
                                         "--model",
                                         "/d/models/Qwen3-1.7B-Q4_K_M.gguf",
                                         "--host",
                                         "127.0.0.1",
                                         "--port",
                                         "41234",
                                         "--threads",
                                         "6",
                                         "--ctx-size",
                                         "2048",
                                         "--parallel",
                                         "1",
                                         "--cache-type-k",
                                         "q8_0",
                                         "--cache-type-v",
                                         "q8_0"};
  EXPECT_EQ(LlamaServer::command_line(paths, 41234, 6, 2048), want);
  // Element 8 holds the thread count. Zero and negative counts are raised to "1".
  for (const std::int32_t threads : {0, -3})
    EXPECT_EQ(LlamaServer::command_line(paths, 1, threads, 1)[8], "1");
}

TEST(LlamaServer, FreePortIsBindable) {
  const auto port = LlamaServer::free_port();
  ASSERT_TRUE(port) << port.error().display();
  EXPECT_NE(*port, 0);
  // Released again: the server must be able to bind it.
  httplib::Server s;
  // free_port must release its socket; otherwise this bind on the same port would fail.
  EXPECT_TRUE(s.bind_to_port("127.0.0.1", *port));
}

TEST(LlamaServer, WaitReadyPollsUntilHealthyOrNinetySeconds) {
  FakeLlmServer srv;
  const auto port = static_cast<std::uint16_t>(srv.port());
  srv.on("/health", {503, R"({"error":"loading"})"});
  VirtualClock vc;
  auto r = LlamaServer::wait_ready(port, "", -1, vc.clock());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "stt: local LLM did not become ready in time");
  // 200 ms pauses until the 90 s deadline has passed, and not much beyond.
  EXPECT_EQ(vc.sleeps, 451);
  EXPECT_EQ(srv.seen("/health").size(), 451u);
  EXPECT_FALSE(srv.seen("/health")[0].has_header("Authorization"));

  srv.on("/health", {200, R"({"status":"ok"})"});
  VirtualClock ready;
  // A healthy first reply returns at once, without sleeping, and the key is sent as a Bearer
  // header.
  EXPECT_TRUE(LlamaServer::wait_ready(port, "k3y", -1, ready.clock()));
  EXPECT_EQ(ready.sleeps, 0);
  EXPECT_EQ(srv.seen("/health").back().header("Authorization"), "Bearer k3y");
}

TEST(LlamaServer, SpawnFailures) {
  TempDir dir;
  const auto model = dir.file("model.gguf", "gguf");
  VirtualClock vc;

  // Only the model file exists here. A missing binary is reported as NotImplemented, not as a
  // start failure.
  auto r = LlamaServer::spawn({dir.path() / "llama-server", model}, 4, 2048, 1000, "p", vc.clock());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), CoreError::Kind::NotImplemented);
  EXPECT_EQ(r.error().message(), "local LLM: server binary or model missing");

  const auto not_executable = dir.file("plain", "#!/bin/sh\n");
  r = LlamaServer::spawn({not_executable, model}, 4, 2048, 1000, "p", vc.clock());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "stt: llama-server failed to start: Permission denied");

  // The program file is there but its interpreter is not: the system reports "not found".
  const auto bad_interpreter = dir.file("orphan", "#!/nonexistent/interpreter\n", true);
  r = LlamaServer::spawn({bad_interpreter, model}, 4, 2048, 1000, "p", vc.clock());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "stt: llama-server not found at the bundled path: No such file or directory");
  // No failed spawn may leave a child process behind, running or unreaped.
  EXPECT_TRUE(no_children());
}

TEST(LlamaServer, NeverReadyChildIsKilledAndReaped) {
  TempDir dir;
  const auto model = dir.file("model.gguf", "gguf");
  const auto server = dir.file("llama-server", "#!/bin/sh\nexec sleep 600\n", true);
  VirtualClock vc;
  // The script never answers /health. The virtual clock runs out the deadline instantly, and the
  // sleeping child must then be killed and reaped.
  auto r = LlamaServer::spawn({server, model}, 2, 2048, 1000, "p", vc.clock());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "stt: local LLM did not become ready in time");
  EXPECT_TRUE(no_children());
}

TEST(LlamaServer, AChildThatExitsFailsTheWaitAtOnce) {
  TempDir dir;
  const auto model = dir.file("model.gguf", "gguf");
  struct Row {
    const char* body;
    const char* error;
  };
  const Row rows[] = {
      {"exit 3\n", "stt: local LLM exited before it was ready (exit status 3)"},
      {"kill -9 $$\n", "stt: local LLM exited before it was ready (killed by signal 9)"},
  };
  for (const Row& row : rows) {
    const auto server = dir.file("llama-server", std::string("#!/bin/sh\n") + row.body, true);
    // The real clock: waiting out the 90 s would fail the test by its own limit.
    auto r = LlamaServer::spawn({server, model}, 2, 2048, 1000, "p");
    ASSERT_FALSE(r) << row.body;
    // A normal exit is reported with its exit status, and a death by signal with the signal
    // number.
    EXPECT_EQ(r.error().display(), row.error);
    EXPECT_TRUE(no_children()) << row.body;
  }
}

TEST(LlamaServer, TheKeyTravelsInTheEnvironmentOnly) {
  TempDir dir;
  const auto model = dir.file("model.gguf", "gguf");
  const auto seen = dir.path() / "seen";
  const auto server = dir.file(
      "llama-server",
      "#!/bin/sh\nenv > '" + seen.string() + ".env'\necho \"$@\" > '" + seen.string() + ".args'\nexit 0\n",
      true);
  // The script exits 0 before becoming ready, so spawn fails, but by then the script has written
  // its environment and arguments to files.
  ASSERT_FALSE(LlamaServer::spawn({server, model}, 2, 2048, 1000, "p"));
  std::ifstream env(seen.string() + ".env");
  std::string line, key;
  while (std::getline(env, line))
    if (line.starts_with("LLAMA_API_KEY=")) key = line.substr(14);
  ASSERT_EQ(key.size(), 64u);
  std::ifstream args(seen.string() + ".args");
  std::getline(args, line);
  EXPECT_NE(line.find("--port"), std::string::npos);
  // The 64-character key must not appear among the process arguments.
  EXPECT_EQ(line.find(key), std::string::npos);
}

TEST(LlamaServer, RepairCountsThenSendsWithinTheBudget) {
  FakeLlmServer srv;
  const auto port = static_cast<std::uint16_t>(srv.port());
  srv.on("/v1/chat/completions", {200, chat_body("Repaired.")});
  srv.on("/tokenize", {200, tokens(6)});
  // Attaches to an already running server with a context of 2048, a system prompt of 1300 tokens
  // and the key "k3y". No process is spawned.
  const LlamaServer server = LlamaServer::attach(port, 2048, 5000, "the prompt", 1300, "k3y");

  ASSERT_EQ(server.repair("six tokens of text"), "Repaired.");
  auto chats = srv.seen("/v1/chat/completions");
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].header("Authorization"), "Bearer k3y");
  EXPECT_EQ(srv.seen("/tokenize").at(0).header("Authorization"), "Bearer k3y");
  const std::string& body = chats[0].body;
  EXPECT_NE(body.find("\"model\": \"orvane-repair\""), std::string::npos);
  EXPECT_NE(body.find("\"content\": \"the prompt\""), std::string::npos);
  // 2048 - 1300 - 6 - 24 = 718, using the 6 tokens reported by /tokenize.
  EXPECT_NE(body.find("\"max_tokens\": 718,"), std::string::npos) << body;
  EXPECT_NE(body.find("\"chat_template_kwargs\": {\n    \"enable_thinking\": false\n  }"), std::string::npos);

  // Beyond the budget: TooLong, and no chat request at all.
  srv.on("/tokenize", {200, tokens(363)});
  const auto too_long = server.repair("long");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, byo::LlmError::Kind::TooLong);
  // Input is counted before any chat request is made, so an input over budget never reaches
  // /v1/chat/completions.
  EXPECT_EQ(srv.seen("/v1/chat/completions").size(), 1u);

  // Without a working /tokenize the characters are estimated: 300 give 200 tokens.
  srv.on("/tokenize", {404, "no such route"});
  ASSERT_TRUE(server.repair(std::string(300, 'a')));
  chats = srv.seen("/v1/chat/completions");
  ASSERT_EQ(chats.size(), 2u);
  // The 300-character estimate gives 200 tokens, and 2048 - 1300 - 200 - 24 = 524.
  EXPECT_NE(chats[1].body.find("\"max_tokens\": 524,"), std::string::npos);
}

TEST(LlamaServer, MeasuredPromptOrItsEstimate) {
  FakeLlmServer srv;
  const auto port = static_cast<std::uint16_t>(srv.port());
  srv.on("/tokenize", {200, tokens(42)});
  EXPECT_EQ(LlamaServer::attach(port, 2048, 5000, std::string(300, 'p'), 0).measure_system_tokens(), 42u);
  srv.on("/tokenize", {200, "<html>"});
  // A /tokenize reply that is not JSON falls back to the character estimate: 300 characters give
  // 200 tokens.
  EXPECT_EQ(LlamaServer::attach(port, 2048, 5000, std::string(300, 'p'), 0).measure_system_tokens(), 200u);

  // A server that went away: the estimate again, and repairs are unreachable.
  const auto gone = static_cast<std::uint16_t>(orvane_test::closed_port());
  const LlamaServer dead = LlamaServer::attach(gone, 2048, 2000, "p", 10);
  // With nothing listening, the one-character prompt "p" is estimated at 0 tokens, and a repair
  // fails as Unreachable.
  EXPECT_EQ(dead.measure_system_tokens(), 0u);
  const auto r = dead.repair("hello there");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, byo::LlmError::Kind::Unreachable);
}
