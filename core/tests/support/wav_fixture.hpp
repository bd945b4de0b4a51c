/*
 * Skips the 12-byte RIFF header, walks the chunks to the first "data" chunk and turns its
 * little-endian 16-bit samples into floats; the format chunk is never read, and a file that cannot
 * be read or has no data chunk gives an empty vector.
 */
#pragma once
// Reads a canonical 16-bit PCM mono WAV into floats, for tests that need real audio.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvane_test {

inline std::vector<float> read_pcm16_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t i = 12;
  while (i + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + i + 4, 4);
    if (std::string(bytes.data() + i, 4) == "data") {
      std::vector<float> out;
      // The loop stops at whichever comes first, the declared size or the bytes present, and only
      // at a whole sample: a size of 1000 with 5 bytes left yields 2 samples.
      for (std::size_t j = i + 8; j + 1 < i + 8 + size && j + 1 < bytes.size(); j += 2) {
        std::int16_t s = 0;
        std::memcpy(&s, bytes.data() + j, 2);
        out.push_back(static_cast<float>(s) / 32768.0f);
      }
      return out;
    }
    // A chunk with an odd size is followed by one pad byte, so `size & 1` skips it.
    i += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace orvane_test
