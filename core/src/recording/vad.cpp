#include <orvane/core/vad.hpp>

#include <orvane/core/embedded.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/unicode.hpp>

#include <whisper.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace orvane_core::vad_data {
std::span<const orvane_core::embedded::File> files();
}

namespace orvane_core::vad {
namespace {

std::span<const unsigned char> embedded_model() {
  const auto table = vad_data::files();
  return table.empty() ? std::span<const unsigned char>{} : table.front().bytes;
}

whisper_vad_params detection_params() {
  whisper_vad_params p = whisper_vad_default_params();
  p.threshold = 0.5f;
  p.min_speech_duration_ms = 250;
  p.min_silence_duration_ms = 100;
  p.max_speech_duration_s = FLT_MAX;
  p.speech_pad_ms = 30;
  p.samples_overlap = 0.1f;
  return p;
}

bool holds_exactly(const std::filesystem::path& path, std::span<const unsigned char> bytes) {
  auto present = files::read_bytes(path);
  return present && present->size() == bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), present->begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

// Writes `bytes` to a fresh private `partial` and renames it onto `path`; no partial survives a failure.
std::expected<void, std::string> write_staged(const std::filesystem::path& partial,
                                              const std::filesystem::path& path,
                                              std::span<const unsigned char> bytes) {
  ::unlink(partial.c_str());  // a leftover of a killed start, whatever its mode
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format("write {}: {}", partial.string(), files::error_text(errno)));
  int err = 0;
  for (std::size_t done = 0; err == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(partial.c_str(), path.c_str()) != 0) err = errno;
  if (err == 0) return {};
  ::unlink(partial.c_str());
  return std::unexpected(fmt::format("write {}: {}", partial.string(), files::error_text(err)));
}

}  // namespace

std::expected<std::filesystem::path, std::string> stage_model(const std::filesystem::path& data_dir) {
  const auto dir = data_dir / "vad";
  const auto path = dir / kModelFile;
  const auto bytes = embedded_model();
  // Compared byte for byte: a file of the right size with other content would load as a broken detector.
  if (holds_exactly(path, bytes)) return path;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  if (auto w = write_staged(dir / "ggml-silero-v6.2.0.partial", path, bytes); !w)
    return std::unexpected(w.error());
  return path;
}

std::expected<Vad, std::string> Vad::open(const std::filesystem::path& data_dir) {
  auto staged = stage_model(data_dir);
  if (!staged) return std::unexpected(fmt::format("staging the model failed: {}", staged.error()));
  const std::string path = staged->string();
  if (!unicode::is_valid_utf8(path)) return std::unexpected(fmt::format("model path is not UTF-8: {}", path));
  whisper_vad_context_params cp = whisper_vad_default_context_params();
  cp.n_threads = 2;
  cp.use_gpu = false;
  cp.gpu_device = 0;
  whisper_vad_context* raw = whisper_vad_init_from_file_with_params(path.c_str(), cp);
  if (!raw) return std::unexpected(fmt::format("loading the model failed: could not load {}", path));
  Vad v;
  v.ctx_ = std::shared_ptr<whisper_vad_context>(raw, whisper_vad_free);
  return v;
}

float speech_ms_of(std::span<const std::pair<float, float>> segments) {
  float total = 0.0f;
  for (const auto& [t0, t1] : segments) total += (t1 - t0) * 10.0f;
  return total;
}

std::expected<Verdict, std::string> Vad::verdict(std::span<const float> pcm) {
  const auto started = std::chrono::steady_clock::now();
  if (!whisper_vad_detect_speech(ctx_.get(), pcm.data(), static_cast<int>(pcm.size())))
    return std::unexpected("detect_speech failed: the detector did not run");
  Verdict v;
  const int n = whisper_vad_n_probs(ctx_.get());
  const float* probs = whisper_vad_probs(ctx_.get());
  for (int i = 0; probs && i < n; ++i)
    if (!std::isnan(probs[i]) && probs[i] > v.max_prob) v.max_prob = probs[i];
  std::unique_ptr<whisper_vad_segments, decltype(&whisper_vad_free_segments)> segs(
      whisper_vad_segments_from_probs(ctx_.get(), detection_params()), whisper_vad_free_segments);
  if (!segs) return std::unexpected("segments_from_probabilities failed: no segments were built");
  v.segments = whisper_vad_segments_n_segments(segs.get());
  std::vector<std::pair<float, float>> spans;
  for (int i = 0; i < v.segments; ++i)
    spans.emplace_back(whisper_vad_segments_get_segment_t0(segs.get(), i),
                       whisper_vad_segments_get_segment_t1(segs.get(), i));
  v.speech_ms = speech_ms_of(spans);
  const auto took = std::chrono::steady_clock::now() - started;
  v.took_ms = static_cast<float>(std::chrono::duration<double>(took).count() * 1000.0);
  v.speech = v.segments >= 1;
  return v;
}

}  // namespace orvane_core::vad
