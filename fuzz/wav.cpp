// The WAV reader, then the conversion the decoders run on what it gives.
#include <orvane/core/capture.hpp>
#include <orvane/core/wav.hpp>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto w = orvane_core::wav::parse({data, size});
  if (w && w->samples.size() < (1u << 20))
    (void)orvane_core::audio::to_whisper_pcm(w->samples, w->channels, w->rate);
  return 0;
}
