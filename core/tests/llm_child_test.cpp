// The local server's process: what reaches it, and that it dies with us.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "cleanup/llm/child.hpp"

namespace child = orvane_core::llm::child;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until `pid` runs `program` (its exec is done); false after 5 s.
bool runs(pid_t pid, const fs::path& program) {
  const fs::path want = fs::canonical(program);
  for (int i = 0; i < 500; ++i) {
    std::error_code ec;
    if (fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec) == want) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Gone, or a zombie nobody reaped yet: either way no longer running.
bool gone(pid_t pid) {
  const std::string stat = slurp(fs::path("/proc") / std::to_string(pid) / "stat");
  if (stat.empty()) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() &&
         (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

void end(pid_t pid) {
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

}  // namespace

TEST(LlmChild, EnvironmentDropsInheritedLlamaVariablesAndAddsTheKey) {
  const char* ours[] = {
      "PATH=/usr/bin", "LLAMA_ARG_HOST=0.0.0.0", "LLAMA_API_KEY=inherited", "MY_LLAMA_=kept", "LLAMA=kept",
      nullptr};
  const std::vector<std::string> want = {"PATH=/usr/bin", "MY_LLAMA_=kept", "LLAMA=kept", "LLAMA_API_KEY=k"};
  EXPECT_EQ(child::environment(ours, "k"), want);
  EXPECT_EQ(child::environment(nullptr, "k"), std::vector<std::string>{"LLAMA_API_KEY=k"});
}

TEST(LlmChild, RandomKeysAreLongAndFresh) {
  const std::string a = child::random_key(), b = child::random_key();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(LlmChild, OnlyTheStandardStreamsAndTheGivenEnvironmentReachIt) {
  // Left open across exec on purpose: the child must not get it anyway.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  const auto pid = child::start({"/bin/sleep", "30"}, {"A=1", "LLAMA_API_KEY=k"});
  ::close(leaked);
  ASSERT_TRUE(pid) << std::strerror(pid.error());
  ASSERT_TRUE(runs(*pid, "/bin/sleep"));

  // The program may hold a file briefly while it starts (its locale): a
  // leaked descriptor stays, so only one that never goes counts.
  const std::set<std::string> standard{"0", "1", "2"};
  std::set<std::string> fds;
  for (int i = 0; i < 200 && fds != standard; ++i) {
    if (i) std::this_thread::sleep_for(10ms);
    fds.clear();
    for (const auto& e : fs::directory_iterator(fs::path("/proc") / std::to_string(*pid) / "fd"))
      fds.insert(e.path().filename().string());
  }
  EXPECT_EQ(fds, standard);
  EXPECT_EQ(slurp(fs::path("/proc") / std::to_string(*pid) / "environ"),
            std::string("A=1\0LLAMA_API_KEY=k\0", 20));
  EXPECT_EQ(fs::read_symlink(fs::path("/proc") / std::to_string(*pid) / "fd" / "1"), "/dev/null");
  end(*pid);
}

TEST(LlmChild, AFailedExecIsTheStartsError) {
  const auto pid = child::start({"/nonexistent/llama-server"}, {});
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error(), ENOENT);
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);  // reaped already
}

TEST(LlmChild, EndedTellsHowWithoutReaping) {
  const auto running = child::start({"/bin/sleep", "30"}, {});
  ASSERT_TRUE(running);
  EXPECT_EQ(child::ended(*running), std::nullopt);
  ::kill(*running, SIGKILL);
  std::optional<std::string> how;
  for (int i = 0; i < 500 && !how; ++i, std::this_thread::sleep_for(10ms)) how = child::ended(*running);
  EXPECT_EQ(how, "killed by signal 9");
  EXPECT_EQ(::waitpid(*running, nullptr, 0), *running);  // still ours to reap

  const auto failing = child::start({"/bin/false"}, {});
  ASSERT_TRUE(failing);
  how.reset();
  for (int i = 0; i < 500 && !how; ++i, std::this_thread::sleep_for(10ms)) how = child::ended(*failing);
  EXPECT_EQ(how, "exit status 1");
  EXPECT_EQ(::waitpid(*failing, nullptr, 0), *failing);
  EXPECT_EQ(child::ended(-1), std::nullopt);
}

TEST(LlmChild, DiesWhenItsParentIsKilled) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // The stand-in for Orvane: starts the server, reports it, waits to be killed.
    const auto pid = child::start({"/bin/sleep", "30"}, {});
    const pid_t got = pid ? *pid : -1;
    if (::write(pipe_fds[1], &got, sizeof got) != sizeof got) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(pipe_fds[1]);
  pid_t server = -1;
  const auto n = ::read(pipe_fds[0], &server, sizeof server);
  ::close(pipe_fds[0]);
  ASSERT_EQ(n, static_cast<ssize_t>(sizeof server));
  ASSERT_GT(server, 0);
  ASSERT_TRUE(runs(server, "/bin/sleep"));

  ::kill(parent, SIGKILL);
  ASSERT_EQ(::waitpid(parent, nullptr, 0), parent);
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (!gone(server) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  const bool died = gone(server);
  if (!died) ::kill(server, SIGKILL);  // not ours to reap: only stop it
  EXPECT_TRUE(died) << "the server outlived its parent";
}
