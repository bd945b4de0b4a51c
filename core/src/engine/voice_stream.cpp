/*
 * Runs voice-activity detection while the recording is still growing. `start` checks the inputs,
 * restarts the detector and launches a worker thread. Every `kTick` the worker calls `pull`, which
 * reads the new interleaved samples, converts them to 16 kHz mono, feeds them to the detector and
 * keeps a copy in `fed_`. Until `stop` joins the worker, only that thread touches `read_`, `raw_`,
 * `fed_` and `failed_`; after the join, `finish` uses them. `finish` passes the detector only the
 * tail of the full buffer, and only when the fed copy matches its start.
 */
#include "voice_stream.hpp"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace orvane_core {
namespace {

// How often the recording is read: the release is left at most this much to detect.
constexpr auto kTick = std::chrono::milliseconds(30);

}  // namespace

std::unique_ptr<VoiceStream> VoiceStream::start(std::shared_ptr<VoiceDetector> detector,
                                                audio::CaptureEngine::Reader reader, std::uint16_t channels,
                                                std::uint32_t rate) {
  // Example: 48000 Hz is accepted, and with 2 channels `granule_` is 2 × 3 = 6 interleaved samples
  // per output sample. 44100 Hz is refused because 44100 / 16000 is not whole.
  if (!detector || !reader || rate == 0 || rate % audio::kSpeechSampleRate != 0) return nullptr;
  if (!detector->restart()) return nullptr;
  std::unique_ptr<VoiceStream> s(new VoiceStream(std::move(detector), std::move(reader), channels, rate));
  // The thread keeps a raw pointer to the object. This holds because `worker_` is the last member,
  // so it is destroyed first, and `std::jthread`'s destructor requests a stop and joins.
  s->worker_ = std::jthread([raw = s.get()](const std::stop_token& stop) { raw->run(stop); });
  return s;
}

VoiceStream::VoiceStream(std::shared_ptr<VoiceDetector> detector, audio::CaptureEngine::Reader reader,
                         std::uint16_t channels, std::uint32_t rate)
    : detector_(std::move(detector)),
      reader_(std::move(reader)),
      channels_(std::max<std::uint16_t>(channels, 1)),
      rate_(rate),
      granule_(static_cast<std::size_t>(channels_) * (rate / audio::kSpeechSampleRate)) {}

void VoiceStream::run(const std::stop_token& stop) {
  std::mutex m;
  std::condition_variable_any wake;
  while (!stop.stop_requested()) {
    {
      std::unique_lock l(m);
      // The predicate never holds, so the wait ends only when the tick times out or a stop is
      // requested. The stop wakes it at once.
      wake.wait_for(l, stop, kTick, [] { return false; });
    }
    // Rechecked after the wait, so no read starts once a stop has been requested.
    if (stop.stop_requested()) return;
    pull();
  }
}

void VoiceStream::pull() {
  raw_.clear();
  // The reader gets the current position and `granule_` and returns the position to continue from.
  // Whole granules keep each piece converting the same way as the full recording.
  read_ = reader_(read_, granule_, raw_);
  // After a failed feed, reading still advances but nothing more is fed. `finish` then returns
  // none.
  if (raw_.empty() || failed_) return;
  const std::vector<float> pcm = audio::to_whisper_pcm(raw_, channels_, rate_);
  if (auto r = detector_->feed(pcm); !r) {
    failed_ = true;
    return;
  }
  // Every fed sample is kept for the bit-for-bit check in `finish`.
  fed_.insert(fed_.end(), pcm.begin(), pcm.end());
}

void VoiceStream::stop() {
  // The worker is not joinable after the first stop, so further calls do nothing.
  if (!worker_.joinable()) return;
  worker_.request_stop();
  worker_.join();
}

std::optional<std::expected<vad::Verdict, std::string>> VoiceStream::finish(std::span<const float> pcm) {
  stop();
  // Compared bit for bit: the verdict is only the whole run's when the samples are.
  if (failed_ || fed_.size() > pcm.size() ||
      (!fed_.empty() && std::memcmp(fed_.data(), pcm.data(), fed_.size() * sizeof(float)) != 0))
    return std::nullopt;
  // Example: 48000 samples were fed and the whole recording is 50000, so only the last 2000 go to
  // the detector.
  return detector_->finish(pcm.subspan(fed_.size()));
}

}  // namespace orvane_core
