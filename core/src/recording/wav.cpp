/*
 * Parses a RIFF/WAVE buffer holding 16-bit PCM into interleaved floats plus the channel count and
 * rate. parse walks the chunks after the 12-byte header with the little-endian readers, keeping
 * the last usable fmt chunk and the last data chunk, then checks both and scales each sample by
 * 1/32768.
 */
#include <orvane/core/wav.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace orvane_core::wav {
namespace {

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Compares only the first four characters of tag; the fifth is the literal's terminator.
bool tag_at(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}

struct Format {
  std::uint16_t channels;
  std::uint32_t rate;
};

}  // namespace

std::expected<Wav, std::string> parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || !tag_at(bytes, 0, "RIFF") || !tag_at(bytes, 8, "WAVE")) {
    return std::unexpected(std::string("not a WAV file"));
  }
  if (bytes.size() < 20) return std::unexpected(std::string("no fmt chunk"));

  std::optional<Format> format;
  std::optional<std::span<const std::uint8_t>> data;
  // 64-bit positions: a declared size near 4 GiB must not wrap the walk back to the start.
  const std::uint64_t end = bytes.size();
  std::uint64_t pos = 12;
  // Each chunk has an 8-byte header, a tag and a little-endian size, and its content is padded to
  // an even length. Example: a chunk at 36 with size 3 moves pos to 36 + 8 + 3 + 1 = 48.
  while (pos + 8 <= end) {
    const std::uint32_t size = u32_at(bytes, pos + 4);
    const std::uint64_t content = pos + 8;
    if (tag_at(bytes, pos, "fmt ")) {
      // A declared size under 16 would make us read the next chunk's bytes as format fields.
      if (size >= 16 && content + 16 <= end) {
        const std::uint16_t audio_format = u16_at(bytes, content);
        const std::uint16_t bits = u16_at(bytes, content + 14);
        if (audio_format != 1 || bits != 16) {
          return std::unexpected(fmt::format("PCM16 only, got format {} at {} bits", audio_format, bits));
        }
        format = Format{u16_at(bytes, content + 2), u32_at(bytes, content + 4)};
      }
    } else if (tag_at(bytes, pos, "data")) {
      // A data chunk whose declared size runs past the buffer is cut to the bytes present.
      const std::uint64_t length = std::min<std::uint64_t>(size, end - content);
      data = bytes.subspan(content, length);
    }
    pos = content + size + (size % 2);
  }

  if (!format) return std::unexpected(std::string("no fmt chunk"));
  if (!data) return std::unexpected(std::string("no data chunk"));
  if (format->channels == 0 || format->rate == 0) {
    return std::unexpected(std::string("a WAV with no channels or no rate"));
  }

  Wav out;
  out.channels = format->channels;
  out.rate = format->rate;
  // An odd trailing byte is ignored. Samples become floats in [-1, 1), so -32768 maps to -1.0.
  const std::size_t count = data->size() / 2;
  if (count == 0) return std::unexpected(std::string("a WAV with no sound in it"));
  out.samples.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto s = static_cast<std::int16_t>(u16_at(*data, 2 * k));
    out.samples.push_back(static_cast<float>(s) / 32768.0f);
  }
  return out;
}

}  // namespace orvane_core::wav
