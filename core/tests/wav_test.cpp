/*
 * WavBytes writes WAV images chunk by chunk, with declared sizes free to disagree with the bytes
 * that follow, so tests can misorder, repeat, cut short or pad chunks. wav::parse runs on each
 * image, and the test checks either the samples, channel count and rate or the exact error text. A
 * stored recording read through files::read_bytes checks known sample values.
 */
#include <orvane/core/files.hpp>
#include <orvane/core/wav.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using namespace orvane_core;

namespace {

// Builds WAV files chunk by chunk, sizes little-endian.
class WavBytes {
 public:
  WavBytes() : WavBytes("RIFF", "WAVE") {}
  // The two tags are parameters so RIFX and non-WAVE headers can be built.
  WavBytes(const char* riff, const char* wave) {
    tag(riff);
    u32(0);  // the RIFF size is never read
    tag(wave);
  }
  // `declared` writes a size field that may differ from the 16 bytes always written, e.g. 14 in
  // the error table.
  WavBytes& fmt_chunk(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                      std::uint32_t declared = 16) {
    tag("fmt ");
    u32(declared);
    u16(format);
    u16(channels);
    u32(rate);
    // Byte rate and block align follow from the rest: 16000 Hz mono 16-bit gives 32000 and 2.
    u32(rate * channels * bits / 8);
    u16(static_cast<std::uint16_t>(channels * bits / 8));
    u16(bits);
    return *this;
  }
  WavBytes& data_chunk(std::initializer_list<std::int16_t> samples) {
    tag("data");
    // Two bytes per sample; an empty list makes a data chunk of size 0.
    u32(static_cast<std::uint32_t>(samples.size() * 2));
    // The cast keeps the two's-complement bits, so -32768 is written as 0x00 0x80.
    for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
    return *this;
  }
  // The declared size is written as given and the content as given, so a chunk can claim 1000
  // bytes over 5, or 3 over 4 with the fourth as pad.
  WavBytes& chunk(const char* id, std::uint32_t declared, std::initializer_list<std::uint8_t> content) {
    tag(id);
    u32(declared);
    bytes.insert(bytes.end(), content);
    return *this;
  }
  // Appends bytes with no header, for stray bytes at the end or a header cut mid-field.
  WavBytes& raw(std::initializer_list<std::uint8_t> more) {
    bytes.insert(bytes.end(), more);
    return *this;
  }
  std::vector<std::uint8_t> bytes;

 private:
  // Copies exactly four characters; the string's NUL is not written.
  void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
  // Little-endian: low byte first.
  void u16(std::uint16_t v) { raw({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
};

using Samples = std::vector<float>;

// Drops the last `n` bytes so the file ends inside a chunk.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> b, std::size_t n) {
  b.resize(b.size() - n);
  return b;
}

TEST(WavParse, PlainMonoFile) {
  // 16384 / 32768 = 0.5 and -32768 / 32768 = -1.0.
  const auto w = wav::parse(WavBytes().fmt_chunk(1, 1, 16000, 16).data_chunk({0, 16384, -32768}).bytes);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(w->samples, (Samples{0.0f, 0.5f, -1.0f}));
  EXPECT_EQ(w->channels, 1);
  EXPECT_EQ(w->rate, 16000u);
}

struct GoodCase {
  const char* label;
  std::vector<std::uint8_t> bytes;
  Samples samples;
  std::uint16_t channels;
  std::uint32_t rate;
};

TEST(WavParse, ChunkWalk) {
  // Traced values: 0x4000 is 16384 (0.5) and 0xC000 is -16384 (-0.5), and the lone 0x7F is no
  // whole sample. In the extensible row, 0x3E80 is 16000 and 0x7D00 is 32000. In the cut-fmt row,
  // the second fmt loses its last byte, so the first one's mono 16000 stands.
  const GoodCase cases[] = {
      {"LIST chunk before fmt and data",
       WavBytes().chunk("LIST", 4, {'I', 'N', 'F', 'O'}).fmt_chunk(1, 1, 8000, 16).data_chunk({16384}).bytes,
       {0.5f},
       1,
       8000},
      {"data before fmt",
       WavBytes().data_chunk({-16384}).fmt_chunk(1, 2, 44100, 16).bytes,
       {-0.5f},
       2,
       44100},
      {"odd chunk size skips a pad byte",
       WavBytes().chunk("junk", 3, {1, 2, 3, 0}).fmt_chunk(1, 1, 16000, 16).data_chunk({16384}).bytes,
       {0.5f},
       1,
       16000},
      {"later data replaces earlier",
       WavBytes().fmt_chunk(1, 1, 16000, 16).data_chunk({1}).data_chunk({16384, 16384}).bytes,
       {0.5f, 0.5f},
       1,
       16000},
      {"later fmt replaces earlier",
       WavBytes().fmt_chunk(1, 1, 16000, 16).data_chunk({16384}).fmt_chunk(1, 2, 48000, 16).bytes,
       {0.5f},
       2,
       48000},
      {"data longer than the file is cut, odd byte dropped",
       WavBytes().fmt_chunk(1, 1, 16000, 16).chunk("data", 1000, {0x00, 0x40, 0x00, 0xC0, 0x7F}).bytes,
       {0.5f, -0.5f},
       1,
       16000},
      {"fmt cut short by the file end is skipped",
       cut(WavBytes().data_chunk({16384}).fmt_chunk(1, 1, 16000, 16).fmt_chunk(1, 2, 8000, 16).bytes, 1),
       {0.5f},
       1,
       16000},
      {"extensible fmt content longer than 16 bytes",
       WavBytes()
           .chunk("fmt ", 18, {1, 0, 1, 0, 0x80, 0x3E, 0, 0, 0, 0x7D, 0, 0, 2, 0, 16, 0, 0, 0})
           .data_chunk({16384})
           .bytes,
       {0.5f},
       1,
       16000},
      {"stray bytes shorter than a header at the end",
       WavBytes().fmt_chunk(1, 1, 16000, 16).data_chunk({16384}).raw({'x', 'y', 'z'}).bytes,
       {0.5f},
       1,
       16000},
  };
  for (const auto& c : cases) {
    const auto w = wav::parse(c.bytes);
    ASSERT_TRUE(w.has_value()) << c.label << ": " << w.error();
    EXPECT_EQ(w->samples, c.samples) << c.label;
    EXPECT_EQ(w->channels, c.channels) << c.label;
    EXPECT_EQ(w->rate, c.rate) << c.label;
  }
}

struct BadCase {
  const char* label;
  std::vector<std::uint8_t> bytes;
  const char* error;
};

// A header of exactly 12 bytes with nothing after it gets past the RIFF check and fails for want
// of fmt; under 12 bytes does not. A first fmt that is not PCM16 fails at once, even if a good one
// follows.
TEST(WavParse, Errors) {
  const BadCase cases[] = {
      {"empty", {}, "not a WAV file"},
      {"under 12 bytes", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, "not a WAV file"},
      {"big-endian RIFF variant", WavBytes("RIFX", "WAVE").fmt_chunk(1, 1, 16000, 16).data_chunk({1}).bytes,
       "not a WAV file"},
      {"not WAVE", WavBytes("RIFF", "AVI ").fmt_chunk(1, 1, 16000, 16).data_chunk({1}).bytes,
       "not a WAV file"},
      {"header only", WavBytes().bytes, "no fmt chunk"},
      {"under 20 bytes", WavBytes().raw({'d', 'a', 't', 'a', 0, 0, 0}).bytes, "no fmt chunk"},
      {"no fmt", WavBytes().data_chunk({1, 2}).bytes, "no fmt chunk"},
      {"fmt cut short", cut(WavBytes().fmt_chunk(1, 1, 16000, 16).bytes, 1), "no fmt chunk"},
      {"fmt declaring under 16 bytes", WavBytes().fmt_chunk(1, 1, 16000, 16, 14).data_chunk({1}).bytes,
       "no fmt chunk"},
      {"no data", WavBytes().fmt_chunk(1, 1, 16000, 16).bytes, "no data chunk"},
      {"float samples", WavBytes().fmt_chunk(3, 1, 16000, 32).data_chunk({1, 2}).bytes,
       "PCM16 only, got format 3 at 32 bits"},
      {"extensible layout", WavBytes().fmt_chunk(65534, 1, 16000, 16).data_chunk({1}).bytes,
       "PCM16 only, got format 65534 at 16 bits"},
      {"8-bit PCM", WavBytes().fmt_chunk(1, 1, 8000, 8).data_chunk({1}).bytes,
       "PCM16 only, got format 1 at 8 bits"},
      {"bad format stops the walk before a good one",
       WavBytes().fmt_chunk(3, 1, 16000, 32).fmt_chunk(1, 1, 16000, 16).data_chunk({1}).bytes,
       "PCM16 only, got format 3 at 32 bits"},
      {"no channels", WavBytes().fmt_chunk(1, 0, 16000, 16).data_chunk({1}).bytes,
       "a WAV with no channels or no rate"},
      {"no rate", WavBytes().fmt_chunk(1, 1, 0, 16).data_chunk({1}).bytes,
       "a WAV with no channels or no rate"},
      {"empty data", WavBytes().fmt_chunk(1, 1, 16000, 16).data_chunk({}).bytes, "a WAV with no sound in it"},
      {"data of one byte", WavBytes().fmt_chunk(1, 1, 16000, 16).chunk("data", 1, {7}).bytes,
       "a WAV with no sound in it"},
  };
  // ASSERT_FALSE stops the row before `error()` is read on a value.
  for (const auto& c : cases) {
    const auto w = wav::parse(c.bytes);
    ASSERT_FALSE(w.has_value()) << c.label;
    EXPECT_EQ(w.error(), c.error) << c.label;
  }
}

TEST(WavParse, HugeDeclaredSizeEndsTheWalk) {
  // A size near 4 GiB must neither wrap the position nor read past the buffer.
  auto b = WavBytes().fmt_chunk(1, 1, 16000, 16).data_chunk({16384}).chunk("junk", 0xFFFFFFFF, {1, 2}).bytes;
  // Parsing stops at the junk chunk's header and keeps the data read before it.
  const auto w = wav::parse(b);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(w->samples, (Samples{0.5f}));
}

TEST(WavParse, RealRecording) {
  const auto bytes = files::read_bytes(std::string(ORVANE_TEST_DATA) + "/audio/jfk.wav");
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  // The read buffer's bytes are viewed as uint8_t without a copy, as parse takes.
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                           bytes->size());
  const auto w = wav::parse(view);
  ASSERT_TRUE(w.has_value()) << w.error();
  EXPECT_EQ(w->channels, 1);
  EXPECT_EQ(w->rate, 16000u);
  ASSERT_EQ(w->samples.size(), 176000u);                    // 11 s
  EXPECT_FLOAT_EQ(w->samples[11906], 25648.0f / 32768.0f);  // the loudest sample
  EXPECT_FLOAT_EQ(w->samples[100000], 16.0f / 32768.0f);
}

}  // namespace
