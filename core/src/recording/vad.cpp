/*
 * Runs the whisper voice-activity detector, either on a whole clip through verdict or
 * incrementally through restart, feed and finish. verdict lets the library turn its probabilities
 * into segments, while finish builds padded spans itself from the probabilities it has collected.
 * The model bytes come from an embedded table and are written under the data directory by
 * stage_model, which open calls before loading the context. feed passes only whole frames on and
 * keeps the rest in pending_; finish runs that rest, builds the Verdict from probs_ and leaves
 * probs_ filled, so restart clears it and the detector state before a new stream.
 */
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

// Uses the first embedded file's bytes as the model; an empty table gives an empty span.
std::span<const unsigned char> embedded_model() {
  const auto table = vad_data::files();
  return table.empty() ? std::span<const unsigned char>{} : table.front().bytes;
}

// Settings shared by both paths: speech opens at probability 0.5, must last 250 ms to count,
// closes after 100 ms of quiet, gets 30 ms of padding and has no maximum length.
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

// Elapsed steady-clock time since started, in milliseconds, as a float.
float ms_since(std::chrono::steady_clock::time_point started) {
  const auto took = std::chrono::steady_clock::now() - started;
  return static_cast<float>(std::chrono::duration<double>(took).count() * 1000.0);
}

// A span in samples at WHISPER_SAMPLE_RATE.
struct SampleSpan {
  int start = 0;
  int end = 0;
};

// Opens and closes segments on the probabilities; the longest speech is unbounded, so no
// segment is ever split for its length.
std::vector<SampleSpan> raw_segments(std::span<const float> probs, const whisper_vad_params& p) {
  constexpr int kRate = WHISPER_SAMPLE_RATE;
  constexpr int kWindow = static_cast<int>(kFrameSamples);
  const int min_silence = kRate * p.min_silence_duration_ms / 1000;
  const int min_speech = kRate * p.min_speech_duration_ms / 1000;
  // Speech opens at threshold but closes only below threshold minus 0.15, and never below 0.01, so
  // probabilities in between keep the current state. With 0.5 that band runs from 0.35 to 0.5.
  const float neg_threshold = std::max(p.threshold - 0.15f, 0.01f);
  // Each probability covers kFrameSamples samples, so frame i starts at sample i * kFrameSamples.
  const int length = static_cast<int>(probs.size()) * kWindow;
  std::vector<SampleSpan> out;
  bool in_speech = false;
  int temp_end = 0;
  int start = 0;
  for (std::size_t i = 0; i < probs.size(); ++i) {
    const float prob = probs[i];
    const int sample = kWindow * static_cast<int>(i);
    // A frame back above threshold cancels a pending end.
    if (prob >= p.threshold && temp_end) temp_end = 0;
    if (prob >= p.threshold && !in_speech) {
      in_speech = true;
      start = sample;
      continue;
    }
    if (prob < neg_threshold && in_speech) {
      // The first quiet frame marks a tentative end. The segment closes only after quiet has
      // lasted min_silence samples, and is kept only if it is longer than min_speech.
      if (!temp_end) temp_end = sample;
      if (sample - temp_end < min_silence) continue;
      if (temp_end - start > min_speech) out.push_back({start, temp_end});
      temp_end = 0;
      in_speech = false;
    }
  }
  // Speech still open at the end runs to the end of the last frame.
  if (in_speech && length - start > min_speech) out.push_back({start, length});
  return out;
}

}  // namespace

// Builds the spans for finish from raw segments, which are merged and filtered, then padded and
// rounded to hundredths of a second.
std::vector<std::pair<float, float>> speech_spans(std::span<const float> probs) {
  const whisper_vad_params p = detection_params();
  constexpr int kRate = WHISPER_SAMPLE_RATE;
  const int length = static_cast<int>(probs.size()) * static_cast<int>(kFrameSamples);
  const int min_speech = kRate * p.min_speech_duration_ms / 1000;
  const int pad = kRate * p.speech_pad_ms / 1000;
  std::vector<SampleSpan> s = raw_segments(probs, p);
  // Segments less than 200 ms apart are one; then the short ones go.
  for (std::size_t i = 0; i + 1 < s.size();) {
    if (s[i + 1].start - s[i].end < kRate * 200 / 1000) {
      s[i].end = s[i + 1].end;
      s.erase(s.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
  std::erase_if(s, [&](const SampleSpan& x) { return x.end - x.start < min_speech; });
  // The first start moves back by pad, clamped at 0, and the last end moves forward by pad,
  // clamped to length. A gap narrower than two pads is split evenly between its neighbours; a
  // wider gap gives each side a full pad. Example: pad 10 and gap 14 give 7 to each side and close
  // the gap, while gap 30 gives each side 10.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 0) s[i].start = s[i].start > pad ? s[i].start - pad : 0;
    if (i + 1 < s.size()) {
      const int silence = s[i + 1].start - s[i].end;
      const int give = silence < 2 * pad ? silence / 2 : pad;
      s[i].end = silence < 2 * pad ? s[i].end + give : std::min(s[i].end + pad, length);
      s[i + 1].start = s[i + 1].start > give ? s[i + 1].start - give : 0;
    } else {
      s[i].end = std::min(s[i].end + pad, length);
    }
  }
  // Rounds a sample count to the nearest hundredth of a second, halves up. Example: 1.236 s gives
  // 124.
  const auto hundredths = [](int samples) {
    return static_cast<float>(static_cast<std::int64_t>(samples / static_cast<double>(kRate) * 100.0 + 0.5));
  };
  std::vector<std::pair<float, float>> out;
  for (const SampleSpan& x : s) out.emplace_back(hundredths(x.start), hundredths(x.end));
  return out;
}

namespace {

// True only when the file reads back and matches the bytes exactly; a failed read counts as a
// mismatch.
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
  // O_EXCL with O_NOFOLLOW refuses anything already at partial, including a link, and mode 0600
  // limits the new file to its owner.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format("write {}: {}", partial.string(), files::error_text(errno)));
  int err = 0;
  // A short write continues from where it stopped and EINTR retries; any other error ends the
  // loop.
  for (std::size_t done = 0; err == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // The data is flushed and closed before rename puts the file at path in one step.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(partial.c_str(), path.c_str()) != 0) err = errno;
  if (err == 0) return {};
  ::unlink(partial.c_str());
  return std::unexpected(fmt::format("write {}: {}", partial.string(), files::error_text(err)));
}

}  // namespace

// Returns the model path under data_dir/vad, writing the embedded bytes there only when the file
// is missing or differs.
std::expected<std::filesystem::path, std::string> stage_model(const std::filesystem::path& data_dir) {
  const auto dir = data_dir / "vad";
  const auto path = dir / kModelFile;
  const auto bytes = embedded_model();
  // Compared byte for byte: a file of the right size with other content would load as a broken detector.
  if (holds_exactly(path, bytes)) return path;
  std::error_code ec;
  // create_directories also succeeds when the directory already exists.
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  if (auto w = write_staged(dir / "ggml-silero-v6.2.0.partial", path, bytes); !w)
    return std::unexpected(w.error());
  return path;
}

// Stages the model, rejects a path that is not valid UTF-8, then loads the model on two CPU
// threads with the GPU off. The context is freed with whisper_vad_free when the last owner of ctx_
// lets it go.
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

// Treats span times as hundredths of a second: a span from 12 to 47 adds 350 ms.
float speech_ms_of(std::span<const std::pair<float, float>> segments) {
  float total = 0.0f;
  for (const auto& [t0, t1] : segments) total += (t1 - t0) * 10.0f;
  return total;
}

// Runs the detector over the whole clip in one call and lets the library build segments from its
// probabilities with the same settings. The maximum probability skips NaN values and starts from
// the Verdict default.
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
  for (int i = 0; i < v.segments; ++i)
    v.spans.emplace_back(whisper_vad_segments_get_segment_t0(segs.get(), i),
                         whisper_vad_segments_get_segment_t1(segs.get(), i));
  v.speech_ms = speech_ms_of(v.spans);
  v.took_ms = ms_since(started);
  v.speech = v.segments >= 1;
  return v;
}

// finish leaves probs_ filled, so without this a new stream's probabilities would be added to the
// old ones.
void Vad::restart() {
  whisper_vad_reset_state(ctx_.get());
  probs_.clear();
  pending_.clear();
}

// The detector keeps its recurrent state between these calls and sees each frame alone, so
// frames fed in several calls give the probabilities of one call over all of them.
std::expected<void, std::string> Vad::run_frames(std::span<const float> pcm) {
  if (pcm.empty()) return {};
  if (!whisper_vad_detect_speech_no_reset(ctx_.get(), pcm.data(), static_cast<int>(pcm.size())))
    return std::unexpected("detect_speech failed: the detector did not run");
  const int n = whisper_vad_n_probs(ctx_.get());
  const float* probs = whisper_vad_probs(ctx_.get());
  // The library must give one probability per frame, with a part frame counted, or this is an
  // error and probs_ stays as it is. Example: 2.5 frames of samples make 3.
  const std::size_t frames = (pcm.size() + kFrameSamples - 1) / kFrameSamples;
  if (!probs || n < 0 || static_cast<std::size_t>(n) != frames)
    return std::unexpected(fmt::format("detect_speech gave {} probabilities for {} frames", n, frames));
  probs_.insert(probs_.end(), probs, probs + n);
  return {};
}

// Runs every whole frame now held and keeps the remainder for the next call. On failure, pending_
// keeps all its samples, the new ones included.
std::expected<void, std::string> Vad::feed(std::span<const float> pcm) {
  pending_.insert(pending_.end(), pcm.begin(), pcm.end());
  const std::size_t whole = pending_.size() - pending_.size() % kFrameSamples;
  if (auto r = run_frames(std::span<const float>(pending_).first(whole)); !r) return r;
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
  return {};
}

// run_frames returns early on empty input, so a stream that ends on a frame boundary adds no
// padded frame.
std::expected<Verdict, std::string> Vad::finish(std::span<const float> rest) {
  const auto started = std::chrono::steady_clock::now();
  if (auto r = feed(rest); !r) return std::unexpected(r.error());
  // The last part frame is padded with silence, as a single call pads it.
  if (auto r = run_frames(pending_); !r) return std::unexpected(r.error());
  pending_.clear();
  Verdict v;
  for (const float p : probs_)
    if (!std::isnan(p) && p > v.max_prob) v.max_prob = p;
  v.spans = speech_spans(probs_);
  v.segments = static_cast<std::int32_t>(v.spans.size());
  v.speech_ms = speech_ms_of(v.spans);
  v.took_ms = ms_since(started);
  v.speech = v.segments >= 1;
  return v;
}

}  // namespace orvane_core::vad
