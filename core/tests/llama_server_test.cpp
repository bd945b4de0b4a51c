// The real llama-server on a tiny trained model, when the setup built one.

#include <orvane/core/llm.hpp>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

using namespace orvane_core;
using llm::LlamaServer;

namespace {

const std::filesystem::path kServer = ORVANE_LLAMA_SERVER;
const std::filesystem::path kModel = std::filesystem::path(ORVANE_TEST_DATA) / "models" / "stories260K.gguf";

// The product asks for a q8_0 key/value cache, which needs heads of 32 or more
// values; the test model's heads are 8 wide. This wrapper passes every argument
// on, with f16 for q8_0, and becomes the server itself (same process).
std::filesystem::path f16_wrapper(const std::filesystem::path& dir) {
  const auto p = dir / "llama-server";
  std::ofstream(p) << "#!/bin/sh\n"
                      "for a do shift; [ \"$a\" = q8_0 ] && a=f16; set -- \"$@\" \"$a\"; done\n"
                      "exec '"
                   << kServer.string() << "' \"$@\"\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

// Polls without sleeping; the 90 s limit still holds on the real clock.
llm::WaitClock polling_clock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds) { std::this_thread::yield(); }};
}

}  // namespace

TEST(LlamaServerLive, SpawnCountRepairAndStop) {
  if (kServer.empty() || !std::filesystem::exists(kServer)) GTEST_SKIP() << "llama-server was not built";
  if (!std::filesystem::exists(kModel)) GTEST_SKIP() << "no test model at " << kModel;
  const orvane_test::TempDir temp("orvane-llama");
  const std::filesystem::path& dir = temp.path();

  pid_t child = -1;
  {
    auto server =
        LlamaServer::spawn({f16_wrapper(dir), kModel}, 2, 2048, 30000, "Repair the text.", polling_clock());
    ASSERT_TRUE(server) << server.error().display();
    child = server->child();
    ASSERT_GT(child, 0);
    EXPECT_EQ(::kill(child, 0), 0);
    EXPECT_GT(server->system_tokens(), 0u);  // counted by the server

    // Without this start's key the server serves nobody.
    const auto keyless = LlamaServer::local_endpoint(server->port(), 30000, "");
    const auto client = byo::ChatClient::create(30000);
    EXPECT_FALSE(client.tokenize_count(keyless, "Once upon a time there was a cat."));
    const auto refused = client.repair_capped(keyless, "s", "once upon a time", 16);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, byo::LlmError::Kind::AuthRejected);

    // The tiny model tells stories rather than repairing, but it answers.
    const auto repaired = server->repair("once upon a time there was a little cat");
    ASSERT_TRUE(repaired || repaired.error().kind == byo::LlmError::Kind::Empty) << repaired.error().debug();

    // A text that cannot fit the 2048-token context is refused before any request.
    std::string story;
    for (int i = 0; i < 600; ++i) story += "The cat sat on the mat. ";
    const auto too_long = server->repair(story);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().kind, byo::LlmError::Kind::TooLong);
  }
  // Dropped: killed and reaped, so the pid is gone entirely.
  EXPECT_EQ(::kill(child, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}
