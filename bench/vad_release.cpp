// What voice activity costs the release: the whole recording detected at once against
// the end of a detection fed while the recording grew (the engine's way), on 10 s of
// jfk.wav, in one run.
//
//   bench_vad_release [--runs 9]
//
// The fed side gets 30 ms blocks, as the engine's reader takes them, all but the last
// block; the release runs that block and builds the segments. Target: <= 1 ms.

#include <orvane/core/vad.hpp>

#include "support.hpp"

#include <cstdio>

namespace {

using namespace orvane_bench;
namespace vad = orvane_core::vad;

}  // namespace

int main(int argc, char** argv) {
  const int runs = std::stoi(flag(argc, argv, "runs", "9"));
  const auto wav = read_wav(test_data() / "audio" / "jfk.wav");
  const std::size_t n = std::min<std::size_t>(wav.samples.size(), 16000 * 10);
  const std::span<const float> pcm(wav.samples.data(), n);
  const std::string note_before = load_note();
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "orvane-bench-vad-release";
  auto detector = vad::Vad::open(data);
  if (!detector) fail(detector.error());

  constexpr std::size_t kBlock = 480;
  const std::size_t fed = n - n % kBlock - kBlock;
  std::vector<double> whole, release;
  bool same = true;
  for (int i = 0; i < runs; ++i) {
    auto t = Clock::now();
    auto w = detector->verdict(pcm);
    whole.push_back(ms_since(t));
    if (!w) fail(w.error());
    detector->restart();
    for (std::size_t at = 0; at < fed; at += kBlock)
      if (auto r = detector->feed(pcm.subspan(at, kBlock)); !r) fail(r.error());
    t = Clock::now();
    auto s = detector->finish(pcm.subspan(fed));
    release.push_back(ms_since(t));
    if (!s) fail(s.error());
    same = same && s->spans == w->spans && s->max_prob == w->max_prob;
  }
  std::filesystem::remove_all(data);
  std::printf("vad release bench: 10.0 s of jfk.wav, runs=%d (%s before, %s after)\n", runs,
              note_before.c_str(), load_note().c_str());
  std::printf("  whole recording at the release     median %7.2f ms\n", median(whole));
  std::printf("  fed during the hold, release part  median %7.3f ms (target <= 1.0)%s\n", median(release),
              median(release) <= 1.0 ? "" : "  MISSED");
  std::printf("  same verdict and spans both ways: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
