// The cleanup rules over a long transcript: every word step is one linear pass,
// so the time per byte should stay flat as the transcript grows.

#include <orvane/core/dictionary.hpp>
#include <orvane/core/memory.hpp>
#include <orvane/core/rules.hpp>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using orvane_core::dictionary::Dictionary;
using orvane_core::dictionary::Entry;

// About 60 words of mixed dictation, including what each rule looks for.
constexpr std::string_view kParagraph =
    "um so we meet on monday or no on tuesday at 530 pm comma right period "
    "i mean the orvain build... is ready in may 5th and the kube cluster too "
    "new line uh پانچ نہیں چھ سیب اور ساڑھے پانچ بجے ملتے ہیں کاما ٹھیک فل سٹاپ "
    "version 3.5 is out , next one by 1145 please question mark hmm ok ";

std::string transcript(std::size_t paragraphs) {
  std::string t;
  t.reserve(kParagraph.size() * paragraphs);
  for (std::size_t i = 0; i < paragraphs; ++i) t += kParagraph;
  return t;
}

Dictionary user_dictionary() {
  Dictionary d = Dictionary::seed();
  d.entries.push_back(Entry{"Kubernetes", {"kube", "cube", "q bernetes", "cooper netties"}});
  for (int i = 0; i < 30; ++i)
    d.entries.push_back(Entry{"Term" + std::to_string(i), {"term " + std::to_string(i)}});
  return d;
}

void BM_RulesApply(benchmark::State& state) {
  const std::string text = transcript(static_cast<std::size_t>(state.range(0)));
  const Dictionary dict = user_dictionary();
  for (auto _ : state) benchmark::DoNotOptimize(orvane_core::rules::apply(text, dict, {}));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
// 1 paragraph is a short dictation; 64 is several minutes of speech.
BENCHMARK(BM_RulesApply)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The rules run in the app after its model is loaded, with the allocator set as it is then.
  orvane_core::memory::map_large_blocks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
