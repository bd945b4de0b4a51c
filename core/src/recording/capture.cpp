/*
 * Captures float audio from the default input device into a preallocated buffer, keeps a rolling
 * half second of pre-roll while idle in instant mode, and converts finished recordings to mono PCM
 * at kSpeechSampleRate. The runtime thread calls create, start, stop and set_instant_capture,
 * while the device callback built in run touches only Shared, guarded by its two mutexes and its
 * atomics. create builds the stream once and pauses it. start reserves the buffer, moves any
 * pre-roll in, sets recording and resumes; stop clears recording and, unless instant capture keeps
 * the stream live, pauses it before handing back the buffer. reader lets another thread copy
 * samples out while recording goes on.
 */
#include <orvane/core/capture.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <new>

#include <fmt/format.h>

namespace orvane_core::audio {

// Everything the audio thread may touch.
struct CaptureEngine::Shared {
  std::atomic<bool> recording{false};
  // Set while instant capture is on; the callback then feeds the pre-roll whenever recording is
  // off, and stop leaves the stream playing.
  std::atomic<bool> instant{false};
  // Set by the callback when a block did not fit in the reserve; start resets it.
  std::atomic<bool> clipped{false};
  std::atomic<std::uint32_t> level{0};  // bit pattern of a float in [0, 1]
  std::mutex buffer_lock;
  std::vector<float> buffer;  // protected by buffer_lock; never grows past its reserve
  std::mutex pre_roll_lock;
  PreRoll pre_roll;  // protected by pre_roll_lock

  // The pre-roll ring is sized once here and keeps that capacity.
  explicit Shared(std::size_t capacity) : pre_roll(capacity) {}
};

// Holds the input stream behind its own mutex so run, hold and the destructor never build, play,
// pause or drop it at the same time.
struct CaptureEngine::StreamSlot {
  std::mutex lock;  // runtime thread only
  std::unique_ptr<InputStream> stream;
};

// Returns half a second of interleaved samples, rounded down to whole frames, with zero channels
// counted as one. Example: 44101 Hz stereo gives g = 44101, and removing the odd sample leaves
// 44100.
std::size_t PreRoll::capacity_for(std::uint32_t sample_rate, std::uint16_t channels) {
  const std::uint64_t c = channels < 1 ? 1 : channels;
  const std::uint64_t g = static_cast<std::uint64_t>(sample_rate) * c / 2;
  return static_cast<std::size_t>(g - g % c);
}

// Appends samples while keeping only the newest cap of them: a block longer than the ring is cut
// to its tail, and any overflow first moves head_ past the oldest samples. Example: cap 8, head_
// 6, size_ 5 and 4 new samples give overflow 1, head_ 7, size_ 4, tail 3, so the 4 samples land at
// 3..6 and size_ ends at 8.
void PreRoll::push(std::span<const float> samples) {
  const std::size_t cap = ring_.size();
  if (cap == 0 || samples.empty()) return;
  if (samples.size() > cap) samples = samples.subspan(samples.size() - cap);
  const std::size_t n = samples.size();
  const std::size_t overflow = size_ + n > cap ? size_ + n - cap : 0;
  head_ = (head_ + overflow) % cap;
  size_ -= overflow;
  const std::size_t tail = (head_ + size_) % cap;
  // The copy may wrap: the first part fills up to the ring's end and the rest starts again at
  // index 0.
  const std::size_t first = std::min(n, cap - tail);
  std::copy_n(samples.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(tail));
  std::copy(samples.begin() + static_cast<std::ptrdiff_t>(first), samples.end(), ring_.begin());
  size_ += n;
}

// Appends the held samples oldest first, in at most two runs because the ring may wrap, then
// empties the ring without freeing it.
void PreRoll::drain_into(std::vector<float>& out) {
  const auto head = ring_.begin() + static_cast<std::ptrdiff_t>(head_);
  const std::size_t first = std::min(size_, ring_.size() - head_);
  out.insert(out.end(), head, head + static_cast<std::ptrdiff_t>(first));
  out.insert(out.end(), ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(size_ - first));
  head_ = 0;
  size_ = 0;
}

// Returns the held samples in order as a new vector and leaves the ring empty.
std::vector<float> PreRoll::take() {
  std::vector<float> out;
  out.reserve(size_);
  drain_into(out);
  return out;
}

// Meter value with instant attack and slow release: a louder peak replaces the old level, while a
// quieter one blends 82% old with 18% new. NaN samples are ignored and the result is clamped to
// [0, 1]. Example: old 0.5 and peak 0.1 give 0.41 + 0.018 = 0.428.
float next_level(float old_level, std::span<const float> block) {
  float peak = 0.0f;
  for (float s : block)
    if (!std::isnan(s) && std::fabs(s) > peak) peak = std::fabs(s);
  float level = peak > old_level ? peak : 0.82f * old_level + 0.18f * peak;
  if (level < 0.0f) level = 0.0f;
  if (level > 1.0f) level = 1.0f;
  return level;
}

// Fails when there is no host, no default input device, no default config, a sample format other
// than f32 or a zero rate.
std::expected<CaptureEngine, CoreError> CaptureEngine::create(std::shared_ptr<AudioHost> host) {
  CaptureEngine e;
  e.host_ = std::move(host);
  e.device_ = e.host_ ? e.host_->default_input_device() : nullptr;
  if (!e.device_) return std::unexpected(CoreError::audio("no default input device"));
  auto cfg = e.device_->default_input_config();
  if (!cfg) return std::unexpected(CoreError::audio(fmt::format("default_input_config: {}", cfg.error())));
  if (cfg->sample_format != "f32")
    return std::unexpected(
        CoreError::audio(fmt::format("unsupported sample format {} (f32 only for now)", cfg->sample_format)));
  // Every later step divides by the rate; a device that reports none cannot record.
  if (cfg->config.sample_rate == 0)
    return std::unexpected(CoreError::audio("the input device reports a sample rate of 0 Hz"));
  e.config_ = cfg->config;
  e.sample_rate_ = cfg->config.sample_rate;
  e.channels_ = cfg->config.channels;
  e.shared_ = std::make_shared<Shared>(PreRoll::capacity_for(e.sample_rate_, e.channels_));
  e.stream_ = std::make_unique<StreamSlot>();
  // run builds and plays the stream and hold pauses it, so a device that cannot build or play
  // fails here. Later calls only resume or pause the same stream.
  if (auto r = e.run("prime play"); !r) return std::unexpected(r.error());
  if (auto r = e.hold("prime pause"); !r) return std::unexpected(r.error());
  return e;
}

CaptureEngine::CaptureEngine(CaptureEngine&&) noexcept = default;
CaptureEngine& CaptureEngine::operator=(CaptureEngine&&) noexcept = default;

// Drops the stream under the slot lock in the body, before members such as shared_ are destroyed;
// a moved-from engine has no slot and skips this.
CaptureEngine::~CaptureEngine() {
  if (stream_) {
    std::lock_guard g(stream_->lock);
    stream_->stream.reset();
  }
}

// Builds the stream on first use, then plays it; label prefixes any play error. Both steps run
// under the slot lock.
std::expected<void, CoreError> CaptureEngine::run(std::string_view label) {
  std::lock_guard g(stream_->lock);
  if (!stream_->stream) {
    // The stream is dropped before the shared state, so the raw pointer stays valid.
    auto data = [shared = shared_.get()](std::span<const float> block) {
      // While not recording, a block goes only to the pre-roll, and only in instant mode; the
      // level is left as it is.
      if (!shared->recording.load()) {
        if (shared->instant.load()) {
          std::lock_guard pg(shared->pre_roll_lock);
          shared->pre_roll.push(block);
        }
        return;
      }
      // The level travels as the float's bit pattern in a 32-bit atomic.
      const float old = std::bit_cast<float>(shared->level.load());
      shared->level.store(std::bit_cast<std::uint32_t>(next_level(old, block)));
      std::lock_guard bg(shared->buffer_lock);
      // Within the reserve the insert cannot reallocate; past it the end is dropped.
      const std::size_t room = shared->buffer.capacity() - shared->buffer.size();
      // Example: capacity 100, size 96 and a 10-sample block keep 4 samples and set clipped.
      if (block.size() > room) {
        block = block.first(room);
        shared->clipped.store(true);
      }
      shared->buffer.insert(shared->buffer.end(), block.begin(), block.end());
    };
    // Device errors are only printed to stderr.
    auto error = [](std::string_view text) {
      std::fprintf(stderr, "[audio] stream error: %.*s\n", static_cast<int>(text.size()), text.data());
    };
    auto built = device_->build_input_stream(config_, std::move(data), std::move(error));
    if (!built)
      return std::unexpected(CoreError::audio(fmt::format("build_input_stream: {}", built.error())));
    stream_->stream = std::move(*built);
  }
  // Runs on every call, so run also resumes a stream that hold paused.
  if (auto r = stream_->stream->play(); !r)
    return std::unexpected(CoreError::audio(fmt::format("{}: {}", label, r.error())));
  return {};
}

// Pauses the stream if one was built; with none there is nothing to pause and it succeeds.
std::expected<void, CoreError> CaptureEngine::hold(std::string_view label) {
  std::lock_guard g(stream_->lock);
  if (!stream_->stream) return {};
  if (auto r = stream_->stream->pause(); !r)
    return std::unexpected(CoreError::audio(fmt::format("{}: {}", label, r.error())));
  return {};
}

std::expected<void, CoreError> CaptureEngine::start() {
  // Reserved here, on the runtime thread, so the callback never has to grow it.
  const std::size_t wanted =
      static_cast<std::size_t>(sample_rate_) * std::max<std::uint16_t>(channels_, 1) * kMaxRecordingSeconds +
      shared_->pre_roll.capacity();
  // The reserve covers kMaxRecordingSeconds of audio plus a full pre-roll, because the pre-roll is
  // copied in first. A failed reservation returns before the current buffer is touched.
  std::vector<float> fresh;
  try {
    fresh.reserve(wanted);
  } catch (const std::bad_alloc&) {
    return std::unexpected(CoreError::audio(fmt::format("no memory for a recording of {} samples", wanted)));
  }
  {
    std::lock_guard bg(shared_->buffer_lock);
    // Swapping under the lock hands the callback the newly reserved buffer; the old contents leave
    // in fresh and are freed when start returns.
    shared_->buffer.swap(fresh);
    shared_->clipped.store(false);
    if (shared_->instant.load()) {
      std::lock_guard pg(shared_->pre_roll_lock);
      // In instant mode the buffered lead-in goes first, so the recording begins up to half a
      // second before start was called.
      shared_->pre_roll.drain_into(shared_->buffer);
    }
  }
  // The level is reset before recording is set, so the callback's first blend starts from zero.
  shared_->level.store(std::bit_cast<std::uint32_t>(0.0f));
  shared_->recording.store(true);
  return run("resume");
}

// Clears recording first so the callback stops appending, then, outside instant mode, pauses the
// stream. The swap under the lock waits for any insert in progress, and leaves the engine's buffer
// empty with no reserve until the next start. If pausing fails, the samples stay in the engine.
std::expected<std::vector<float>, CoreError> CaptureEngine::stop() {
  shared_->recording.store(false);
  if (!shared_->instant.load()) {
    if (auto r = hold("pause"); !r) return std::unexpected(r.error());
  }
  std::lock_guard bg(shared_->buffer_lock);
  std::vector<float> out;
  out.swap(shared_->buffer);
  return out;
}

// Flips the flag first so the callback sees it at once, and restores the old value if resuming or
// pausing fails. Turning it off empties the pre-roll and pauses the stream unless a recording is
// running; turning it on only ensures the stream plays. Setting the current value again does
// nothing.
std::expected<void, CoreError> CaptureEngine::set_instant_capture(bool on) {
  const bool was = shared_->instant.exchange(on);
  if (was == on) return {};
  std::expected<void, CoreError> r;
  if (on) {
    r = run("instant capture resume");
  } else {
    {
      std::lock_guard pg(shared_->pre_roll_lock);
      shared_->pre_roll.clear();
    }
    if (!shared_->recording.load()) r = hold("instant capture pause");
  }
  if (!r) shared_->instant.store(was);
  return r;
}

// The returned function copies buffer samples from index from up to the last whole multiple of
// granule, or to the end when granule is 0. It appends them to out and returns the position for
// the next call, or from unchanged when nothing new is ready. Example: size 1000 and granule 320
// give end 960. It keeps Shared alive through its own shared_ptr.
CaptureEngine::Reader CaptureEngine::reader() const {
  return [shared = shared_](std::size_t from, std::size_t granule, std::vector<float>& out) {
    std::lock_guard bg(shared->buffer_lock);
    const std::size_t size = shared->buffer.size();
    const std::size_t end = granule == 0 ? size : size - size % granule;
    if (end <= from) return from;
    out.insert(out.end(), shared->buffer.begin() + static_cast<std::ptrdiff_t>(from),
               shared->buffer.begin() + static_cast<std::ptrdiff_t>(end));
    return end;
  };
}

float CaptureEngine::level() const { return std::bit_cast<float>(shared_->level.load()); }
bool CaptureEngine::instant() const { return shared_->instant.load(); }
bool CaptureEngine::recording() const { return shared_->recording.load(); }
bool CaptureEngine::clipped() const { return shared_->clipped.load(); }

// Averages interleaved channels to mono and converts to kSpeechSampleRate. A whole-number rate
// ratio averages each group of k samples, and any other ratio interpolates linearly between
// neighbours. A trailing part frame and a trailing group shorter than k are dropped, and a zero
// rate gives an empty result.
std::vector<float> to_whisper_pcm(std::span<const float> samples, std::uint16_t channels,
                                  std::uint32_t sample_rate) {
  if (sample_rate == 0) return {};
  if (channels >= 2 && sample_rate % kSpeechSampleRate == 0 && sample_rate > kSpeechSampleRate) {
    // The common desktop case in one pass and one buffer, with the same sums
    // in the same order as mixing first and decimating after.
    const std::size_t k = sample_rate / kSpeechSampleRate;
    const std::size_t frames = samples.size() / channels;
    std::vector<float> out;
    out.reserve(frames / k);
    for (std::size_t f = 0; f + k <= frames; f += k) {
      float sum = 0.0f;
      for (std::size_t j = 0; j < k; ++j) {
        float frame = 0.0f;
        for (std::uint16_t c = 0; c < channels; ++c) frame += samples[(f + j) * channels + c];
        sum += frame / static_cast<float>(channels);
      }
      out.push_back(sum / static_cast<float>(k));
    }
    return out;
  }
  std::vector<float> mono;
  // One channel, or zero, passes through unchanged.
  if (channels < 2) {
    mono.assign(samples.begin(), samples.end());
  } else {
    const std::size_t frames = samples.size() / channels;
    mono.reserve(frames);
    for (std::size_t f = 0; f < frames; ++f) {
      float sum = 0.0f;
      for (std::uint16_t c = 0; c < channels; ++c) sum += samples[f * channels + c];
      mono.push_back(sum / static_cast<float>(channels));
    }
  }
  if (sample_rate == kSpeechSampleRate) return mono;
  if (sample_rate % kSpeechSampleRate == 0) {
    // Example: a rate three times kSpeechSampleRate gives k 3, so each output sample is the mean
    // of three mono samples.
    const std::size_t k = sample_rate / kSpeechSampleRate;
    std::vector<float> out;
    out.reserve(mono.size() / k);
    for (std::size_t i = 0; i + k <= mono.size(); i += k) {
      float sum = 0.0f;
      for (std::size_t j = 0; j < k; ++j) sum += mono[i + j];
      out.push_back(sum / static_cast<float>(k));
    }
    return out;
  }
  // For output i the source position is p = r * i; j is its whole part, and the fraction weights
  // mono[j + 1] against mono[j]. Example: r 2.75 and i 2 give p 5.5, the midpoint of mono[5] and
  // mono[6].
  const double r = static_cast<double>(sample_rate) / kSpeechSampleRate;
  const std::size_t m = mono.size();
  const auto n = static_cast<std::size_t>(std::floor(static_cast<double>(m) / r));
  std::vector<float> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double p = r * static_cast<double>(i);
    const auto j = static_cast<std::size_t>(std::floor(p));
    const float a = j < m ? mono[j] : 0.0f;
    // At the last sample there is no right neighbour, so the sample repeats itself.
    const float b = j + 1 < m ? mono[j + 1] : a;
    out.push_back(a + (b - a) * static_cast<float>(p - static_cast<double>(j)));
  }
  return out;
}

}  // namespace orvane_core::audio
