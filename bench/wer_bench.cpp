// Word error rate on dictation-sized and larger texts: the table is n x m, so time and
// memory grow with the product of the word counts.
#include <orvane/core/wer.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// `words` words of mixed Latin and Urdu; `every` > 0 swaps every `every`-th word.
std::string text(int words, int every) {
  static const char* const vocab[] = {
      "the",    "meeting", "is",          "at", "noon", "\u06CC\u06C1", "\u06A9\u062A\u0627\u0628",
      "Hello,", "world.",  "\u06C1\u06D2"};
  std::string out;
  for (int k = 0; k < words; ++k) {
    if (k > 0) out += ' ';
    out += (every > 0 && k % every == 0) ? std::string("other") : std::string(vocab[k % 10]);
  }
  return out;
}

void BM_WordErrorRate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string ref = text(n, 0);
  const std::string hyp = text(n, 7);
  for (auto _ : state) benchmark::DoNotOptimize(orvane_core::wer::word_error_rate(ref, hyp));
  state.SetComplexityN(n);
}
BENCHMARK(BM_WordErrorRate)->RangeMultiplier(4)->Range(16, 4096)->Complexity(benchmark::oNSquared);

void BM_Normalize(benchmark::State& state) {
  const std::string t = text(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) benchmark::DoNotOptimize(orvane_core::wer::normalize(t));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(t.size()));
}
BENCHMARK(BM_Normalize)->Arg(300)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
