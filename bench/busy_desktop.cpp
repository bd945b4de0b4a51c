// Release to text on a busy desktop: the engine's stop_capture + run_pipeline
// on 10 s of speech, alone on its cores and with busy loops on the same cores,
// in one process and one run.
//
//   bench_busy_desktop [--shape tiny|base] [--runs 3] [--threads 4] [--busy 4] [--hold 1.0]
//
// The process keeps to the first `--threads` cores it may use, so the busy
// loops compete with recognition instead of taking idle cores. Quiet and busy
// runs alternate. Which thread pool recognition runs on is printed: whisper's
// own, or OpenMP with the wait policy libgomp read from the environment at
// load. Like the app, it starts itself again with OMP_WAIT_POLICY=passive when
// the variable is unset (set it, e.g. to "active", to measure another policy).

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <orvane/app/openmp_wait.hpp>

#include "dictation.hpp"
#include "support.hpp"

namespace {

using namespace orvane_bench;
namespace core = orvane_core;

// Busy loops that run until destroyed: what another program spinning on the desktop does.
class BusyLoops {
 public:
  explicit BusyLoops(int n) {
    for (int i = 0; i < n; ++i)
      loops_.emplace_back([this] {
        std::uint64_t x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x * 6364136223846793005u + 1;
        sink_.fetch_add(x, std::memory_order_relaxed);
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // every loop running
  }
  ~BusyLoops() {
    stop_ = true;
    for (std::thread& t : loops_) t.join();
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sink_{0};
  std::vector<std::thread> loops_;
};

// Keeps the process (and every thread it makes from here on) to its first `n` allowed cores.
std::string keep_to_cores(int n) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) fail("sched_getaffinity failed");
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  std::string list;
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < n; ++c) {
    if (!CPU_ISSET(c, &allowed)) continue;
    CPU_SET(c, &chosen);
    list += (taken++ ? "," : "") + std::to_string(c);
  }
  if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) fail("sched_setaffinity failed");
  return list;
}

std::string thread_pool() {
#ifdef ORVANE_WHISPER_OPENMP
  const char* policy = std::getenv("OMP_WAIT_POLICY");
  const char* spin = std::getenv("GOMP_SPINCOUNT");
  return std::string("OpenMP, OMP_WAIT_POLICY=") + (policy ? policy : "(unset)") +
         " GOMP_SPINCOUNT=" + (spin ? spin : "(unset)");
#else
  return "whisper's own (OpenMP off)";
#endif
}

double spread(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return *lo > 0 ? (*hi - *lo) / *lo : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  orvane_app_lib::startup::start_with_passive_openmp_wait(argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each run as it ends: a busy run may take minutes
  const std::string shape = flag(argc, argv, "shape", "tiny");
  const int runs = std::stoi(flag(argc, argv, "runs", "3"));
  const int threads = std::stoi(flag(argc, argv, "threads", "4"));
  const int busy = std::stoi(flag(argc, argv, "busy", "4"));
  const double hold = std::stod(flag(argc, argv, "hold", "1.0"));
  const std::string cores = keep_to_cores(threads);
  const auto model_path = random_model(shape);
  const std::vector<float> capture = ten_seconds_captured();
  const auto data_dir =
      std::filesystem::temp_directory_path() / ("orvane-bench-busy-" + std::to_string(::getpid()));
  std::filesystem::remove_all(data_dir);
  std::filesystem::create_directories(data_dir);

  auto host = stereo_host();
  core::Core engine = dictation_engine(model_path, data_dir, threads, host);
  std::printf("busy desktop: shape=%s audio=10.0 s threads=%d on cores %s, %d busy loops, runs=%d\n",
              shape.c_str(), threads, cores.c_str(), busy, runs);
  std::printf("  thread pool: %s\n", thread_pool().c_str());
  engine_pass(engine, *host, capture, hold);  // warm-up
  std::vector<double> quiet_ms, busy_ms;
  for (int i = 0; i < runs; ++i) {
    const std::string load = load_average();
    quiet_ms.push_back(engine_pass(engine, *host, capture, hold));
    {
      const BusyLoops loops(busy);
      busy_ms.push_back(engine_pass(engine, *host, capture, hold));
    }
    std::printf("  run %d: quiet %9.1f ms   busy %9.1f ms   (%s before the run)\n", i + 1, quiet_ms.back(),
                busy_ms.back(), load.c_str());
  }
  std::filesystem::remove_all(data_dir);
  const double q = median(quiet_ms), b = median(busy_ms);
  std::printf("  median: quiet %9.1f ms (spread %.0f %%)   busy %9.1f ms (spread %.0f %%)\n", q,
              100 * spread(quiet_ms), b, 100 * spread(busy_ms));
  std::printf("  busy / quiet %.2f (target <= 2.00)\n", q > 0 ? b / q : 0.0);
  return 0;
}
