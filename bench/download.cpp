// Our model download with its checksum against `curl -o` then `sha256sum`, the
// same 512 MiB file from the same loopback server in the same run.
//
//   bench_download [--mib 512] [--runs 3]

#include <orvane/core/download.hpp>

#include "support.hpp"

#include <httplib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

// Declared here so that posix_spawn hands this process's environment on to curl and sha256sum.
extern char** environ;

namespace {

using namespace orvane_bench;
namespace dl = orvane_core::download;

// Runs `argv` (absolute path first) with no shell; true when it exits 0.
bool run(std::vector<std::string> args) {
  // These pointers point into the strings of `args`, which is taken by value and must outlive the
  // spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // In the child, fd 1 becomes /dev/null, so curl's output and the digest printed by sha256sum are
  // dropped while stderr still shows.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // A nonzero rc means no child was started, so there is nothing to wait for.
  if (rc != 0) return false;
  int status = 0;
  // Waits again whenever a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = std::stoul(flag(argc, argv, "mib", "512"));
  const int runs = std::stoi(flag(argc, argv, "runs", "3"));
  const auto dir = std::filesystem::temp_directory_path() / ("orvane-bench-dl-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  // The body is `mib` MiB, so 512 gives 536870912 bytes. That is a whole number of 8-byte words,
  // and the fixed seed gives the same bytes on every run.
  std::string body(mib << 20, '\0');
  std::mt19937_64 rng(7);
  for (std::size_t i = 0; i + 8 <= body.size(); i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(body.data() + i, &v, 8);
  }
  {
    std::ofstream(dir / "source.bin", std::ios::binary)
        .write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  // The expected checksum comes from a copy written to disk. The copy is then removed, so only the
  // downloads take space in `dir`.
  auto sum = dl::sha256_file(dir / "source.bin");
  if (!sum) fail(sum.error());
  std::filesystem::remove(dir / "source.bin");

  httplib::Server server;
  server.Get("/model.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               // Each call writes at most 1 MiB from `offset`, and the provider is
                               // called again for the rest.
                               return sink.write(body.data() + offset,
                                                 std::min<std::size_t>(length, 1 << 20));
                             });
  });
  // The server binds to a free loopback port and listens on its own thread. The spin below keeps
  // the first request from racing the listener.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/model.bin";

  // The entry's checksum and size are what fetch_from checks the downloaded file against.
  const orvane_core::models::ModelEntry row{"bench", "model.bin", *sum, "", body.size(), 1, {}, {}, false};
  const std::vector<std::string> urls{url};
  std::vector<double> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    // The cancel check never cancels, and the other two callbacks ignore what they get.
    auto got = dl::fetch_from(
        urls, dir, row, [] { return false; }, [](const dl::Progress&) {}, [](std::chrono::milliseconds) {});
    ours.push_back(ms_since(t));
    if (!got) fail("download: " + got.error().display());
    std::filesystem::remove(*got);

    // curl's time includes a separate sha256sum pass, so both sides fetch and verify.
    const std::string out = (dir / "curl.bin").string();
    t = Clock::now();
    if (!run({"/usr/bin/curl", "-s", "-o", out, url})) fail("curl failed");
    if (!run({"/usr/bin/sha256sum", out})) fail("sha256sum failed");
    theirs.push_back(ms_since(t));
    std::filesystem::remove(out);
  }
  server.stop();
  serving.join();
  std::filesystem::remove_all(dir);

  const double o = median(ours), c = median(theirs);
  std::printf("download bench: %zu MiB from loopback, runs=%d (medians)\n", mib, runs);
  // Throughput comes from the median: 512 MiB in 1000 ms prints 512 MiB/s.
  std::printf("  ours, verified            %9.1f ms  (%.0f MiB/s)\n", o,
              static_cast<double>(mib) / (o / 1000.0));
  std::printf("  curl -o + sha256sum       %9.1f ms  (%.0f MiB/s)\n", c,
              static_cast<double>(mib) / (c / 1000.0));
  // A ratio below 1 means our download with its check was faster.
  std::printf("  ratio ours/curl+sha256sum %.3f (target <= 1.1)\n", o / c);
  return 0;
}
