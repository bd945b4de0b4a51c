#pragma once
// Voice activity while the user speaks: the recording is read as it grows and its frames go
// to the detector on a thread of their own, so that the release pays only for the last ones.

#include <orvane/core/capture.hpp>
#include <orvane/core/engine.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace orvane_core {

class VoiceStream {
 public:
  // Starts feeding `detector` from `reader` (interleaved samples, `channels` at `rate`). None
  // when the detector cannot stream, or when the rate is not a whole multiple of 16 kHz: only
  // then does each piece convert exactly as the whole recording does.
  static std::unique_ptr<VoiceStream> start(std::shared_ptr<VoiceDetector> detector,
                                            audio::CaptureEngine::Reader reader, std::uint16_t channels,
                                            std::uint32_t rate);
  VoiceStream(const VoiceStream&) = delete;
  VoiceStream& operator=(const VoiceStream&) = delete;
  ~VoiceStream() = default;  // the worker stops and is joined

  // Stops reading; the detector is free for other calls afterwards.
  void stop();
  // Stops, then the verdict on `pcm`, the whole recording at 16 kHz mono, when what was fed is
  // exactly its beginning; none otherwise (a failed feed, other samples), and the caller asks
  // the detector for the whole buffer.
  std::optional<std::expected<vad::Verdict, std::string>> finish(std::span<const float> pcm);

 private:
  VoiceStream(std::shared_ptr<VoiceDetector> detector, audio::CaptureEngine::Reader reader,
              std::uint16_t channels, std::uint32_t rate);
  void run(const std::stop_token& stop);
  void pull();

  std::shared_ptr<VoiceDetector> detector_;
  audio::CaptureEngine::Reader reader_;
  std::uint16_t channels_;
  std::uint32_t rate_;
  std::size_t granule_;   // interleaved samples per 16 kHz output sample
  std::size_t read_ = 0;  // of the recording, interleaved
  std::vector<float> raw_;
  std::vector<float> fed_;  // 16 kHz mono, as the detector got it
  bool failed_ = false;
  std::jthread worker_;  // last: it stops before the rest goes
};

}  // namespace orvane_core
