#pragma once
// Reads RIFF/WAVE files of 16-bit PCM. Pure; any thread.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace orvane_core::wav {

struct Wav {
  std::vector<float> samples;  // interleaved as stored, each in [-1, 1)
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;  // Hz
};

// The samples, channel count and rate of the file `bytes`, or a plain error text
// ("not a WAV file", "no fmt chunk", "no data chunk", "PCM16 only, got format F at B bits",
// "a WAV with no channels or no rate", "a WAV with no sound in it").
// A data chunk longer than the file is cut to the file's end.
std::expected<Wav, std::string> parse(std::span<const std::uint8_t> bytes);

}  // namespace orvane_core::wav
