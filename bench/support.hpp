#pragma once
// Shared by the ratio benchmarks: clocks, medians, the test data and the
// random-weight models they run on.

#include <orvane/core/wav.hpp>

#include <sched.h>

#include "random_model/random_model.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

[[noreturn]] inline void fail(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(1);
}

// "load 1.23 0.98 0.70", printed beside a figure: the machine may be shared.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return "load " + one + " " + five + " " + fifteen;
}

inline std::filesystem::path test_data() { return ORVANE_TEST_DATA; }

// The value after `--name`, or `fallback`.
inline std::string flag(int argc, char** argv, std::string_view name, std::string fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == std::string("--") + std::string(name)) return argv[i + 1];
  return fallback;
}

// A full-size model of `shape` ("tiny", "base") with random weights, made once
// per build folder from the weightless test model of that shape.
inline std::filesystem::path random_model(const std::string& shape) {
  const std::filesystem::path dir = ORVANE_BENCH_MODELS;
  const std::filesystem::path out = dir / ("random-" + shape + "-seed1.bin");
  if (std::filesystem::exists(out)) return out;
  std::filesystem::create_directories(dir);
  const auto header = test_data() / "models" / ("for-tests-ggml-" + shape + ".bin");
  std::fprintf(stderr, "bench: generating %s\n", out.c_str());
  if (auto r = orvane_tools::write_random_model(header, out, 1); !r) fail(r.error());
  return out;
}

// The 16 kHz mono samples of a WAV file of the shared audio.
inline orvane_core::wav::Wav read_wav(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  auto w = orvane_core::wav::parse(bytes);
  if (!w) fail(p.string() + ": " + w.error());
  return std::move(*w);
}

// The one-minute load average and the CPUs this process may run on, printed beside the
// figures: on a shared machine they say how far to trust them (pin with `taskset -c`).
inline std::string load_note() {
  std::ifstream in("/proc/loadavg");
  std::string load = "?";
  in >> load;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  return "load " + load + ", " + std::to_string(cpus) + " CPUs allowed";
}

}  // namespace orvane_bench
