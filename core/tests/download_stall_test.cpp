// Downloads from a server that stops sending: the stall ends the attempt, and cancel
// works while nothing arrives.

#include <orvane/core/download.hpp>
#include <orvane/core/files.hpp>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace orvane_core;
using namespace orvane_core::download;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// A loopback server that sends each answer its plan gives and then, when told to, keeps
// the connection open without another byte until the client leaves or the server stops.
class StallingServer {
 public:
  struct Answer {
    std::string bytes;
    bool stall = false;
  };
  using Plan = std::function<Answer(std::size_t request, const std::string& range)>;

  explicit StallingServer(Plan plan) : plan_(std::move(plan)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("the loopback server could not listen");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StallingServer() { stop(); }
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  // Closes every connection; a client still waiting sees the end of its answer.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/m.bin"; }
  std::vector<std::string> ranges() {
    std::lock_guard lock(m_);
    return ranges_;
  }
  // Ready once a connection has begun to stall.
  std::shared_future<void> stalling() const { return stalling_; }

 private:
  // False once the server stops (the wait is sliced so that it notices).
  bool readable(int fd) const {
    pollfd p{fd, POLLIN, 0};
    while (!stop_) {
      const int r = ::poll(&p, 1, 50);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return false;
    }
    return false;
  }

  void serve() {
    char buf[4096];
    while (readable(fd_)) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos && readable(c)) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      std::string range;
      if (const auto at = head.find("\r\nRange: "); at != std::string::npos)
        range = head.substr(at + 9, head.find("\r\n", at + 9) - at - 9);
      std::size_t n;
      {
        std::lock_guard lock(m_);
        n = ranges_.size();
        ranges_.push_back(range);
      }
      const Answer a = plan_(n, range);
      (void)!::send(c, a.bytes.data(), a.bytes.size(), MSG_NOSIGNAL);
      if (a.stall) {
        if (!stall_told_.exchange(true)) stalled_.set_value();
        while (readable(c) && ::read(c, buf, sizeof buf) > 0) {}
      }
      ::close(c);
    }
  }

  Plan plan_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::vector<std::string> ranges_;
  std::promise<void> stalled_;
  std::shared_future<void> stalling_ = stalled_.get_future().share();
  std::atomic<bool> stall_told_{false};
  std::thread thread_;
};

struct Model {
  std::string content;
  std::string sha;
  fs::path dir;
  explicit Model(const fs::path& folder, std::size_t n) : content(n, '\0'), dir(folder) {
    for (std::size_t i = 0; i < n; ++i) content[i] = static_cast<char>('a' + i % 26);
    EXPECT_TRUE(files::write_whole(folder / "x", content).has_value());
    sha = sha256_file(folder / "x").value();
  }
  models::ModelEntry row() const {
    return {"test-model", "m.bin", sha, "repo", content.size(), 1, {}, {}, true};
  }
};

std::string head_200(std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Runs the download on a thread of its own; gives up waiting after a generous deadline and
// then stops the server, so that a download that would hang ends and the test fails clearly.
std::expected<fs::path, DownloadError> finish(StallingServer& server,
                                              std::future<std::expected<fs::path, DownloadError>>& f,
                                              std::chrono::seconds deadline) {
  if (f.wait_for(deadline) != std::future_status::ready) {
    ADD_FAILURE() << "the download did not end within " << deadline.count() << " s";
    server.stop();
  }
  return f.get();
}

}  // namespace

TEST(DownloadStall, AStalledAttemptEndsAndTheNextOneResumes) {
  orvane_test::TempDir dir("orvane-dl-stall");
  const Model m(dir.path(), 1000);
  StallingServer server([&](std::size_t request, const std::string&) -> StallingServer::Answer {
    if (request == 0) return {head_200(1000) + m.content.substr(0, 100), true};
    return {
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-999/1000\r\nContent-Length: 900\r\n"
        "Connection: close\r\n\r\n" +
            m.content.substr(100),
        false};
  });
  const std::vector<std::string> urls{server.url()};
  auto f = std::async(std::launch::async, [&] {
    return fetch_from(
        urls, dir.path(), m.row(), {}, {}, [](milliseconds) {}, std::chrono::seconds(1));
  });
  const auto got = finish(server, f, std::chrono::seconds(30));
  ASSERT_TRUE(got.has_value()) << got.error().display();
  EXPECT_EQ(files::read_bytes(*got).value_or(""), m.content);
  EXPECT_EQ(server.ranges(), (std::vector<std::string>{"", "bytes=100-"}));
}

TEST(DownloadStall, CancelDuringAStallReturnsAndKeepsThePart) {
  orvane_test::TempDir dir("orvane-dl-stall");
  const Model m(dir.path(), 1000);
  StallingServer server([&](std::size_t, const std::string&) -> StallingServer::Answer {
    return {head_200(1000) + m.content.substr(0, 100), true};
  });
  std::atomic<bool> cancel{false};
  const std::vector<std::string> urls{server.url()};
  // The product's stall limit: only the cancel check can end this attempt in time.
  auto f = std::async(std::launch::async, [&] {
    return fetch_from(
        urls, dir.path(), m.row(), [&] { return cancel.load(); }, {}, [](milliseconds) {});
  });
  const bool stalled = server.stalling().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  cancel = true;
  ASSERT_TRUE(stalled) << "the server never stalled";
  const auto got = finish(server, f, std::chrono::seconds(20));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), DownloadError::cancelled());
  EXPECT_EQ(files::read_bytes(part_path(dir.path(), m.row())).value_or(""), m.content.substr(0, 100));
  EXPECT_EQ(server.ranges().size(), 1u);
}
