// Throughput of the model-file hash: the deep check and every completed download
// read the whole file through it (up to about 2.5 GB).

#include <orvane/core/download.hpp>
#include <orvane/core/files.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// One file per size, removed when the process ends.
class BenchFile {
 public:
  explicit BenchFile(std::size_t bytes) {
    std::string tmpl = (fs::temp_directory_path() / "orvane-sha-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
    path_ = dir_ / "model.bin";
    std::string data(bytes, '\0');
    std::uint32_t s = 1;
    for (char& c : data) c = static_cast<char>((s = s * 1664525u + 1013904223u) >> 24);
    (void)orvane_core::files::write_whole(path_, data);
  }
  ~BenchFile() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path dir_, path_;
};

void BM_Sha256File(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const BenchFile file(bytes);
  for (auto _ : state) {
    auto digest = orvane_core::download::sha256_file(file.path());
    if (!digest) state.SkipWithError(digest.error().c_str());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Sha256File)->Arg(1 << 20)->Arg(64 << 20)->Arg(256 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
