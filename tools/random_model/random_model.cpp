/*
 * Builds a model file by copying every byte of an existing model file, then appending random
 * tensors for the layout described by that file's leading shape fields. The encoder and decoder
 * tensors are written in a fixed order, each as a small header followed by its data. All values
 * come from one splitmix64 stream seeded by the caller, so the same input and seed give the same
 * bytes. Output goes to a ".part" file that is renamed onto the target only after every write and
 * the flush succeed.
 */
#include "random_model.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace orvane_tools {
namespace {

// The input must begin with this value, read in host byte order.
constexpr std::uint32_t kMagic = 0x67676d6c;
constexpr std::int32_t kTypeF32 = 0;
constexpr std::int32_t kTypeF16 = 1;

// The struct is filled by memcpy from the bytes after the magic, so these eleven int32 fields must
// stay in file order.
struct Shape {
  std::int32_t n_vocab, n_audio_ctx, n_audio_state, n_audio_head, n_audio_layer;
  std::int32_t n_text_ctx, n_text_state, n_text_head, n_text_layer, n_mels, ftype;
};

// splitmix64: fast, and the same stream on every machine.
class Stream {
 public:
  explicit Stream(std::uint64_t seed) : s_(seed) {}
  // Each call advances the state by a fixed increment and mixes it with shift, xor and multiply
  // steps, so a seed always yields the same sequence.
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in [-scale, scale).
  float uniform(float scale) { return scale * (static_cast<float>(next() >> 40) * 0x1p-23f - 1.0f); }

 private:
  std::uint64_t s_;
};

// Round-to-nearest half for the small values drawn here; tiny ones flush to zero.
std::uint16_t to_half(float f) {
  const std::uint32_t x = std::bit_cast<std::uint32_t>(f);
  const std::uint16_t sign = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
  // Rebiases the exponent from float's 127 to half's 15. For example, 0.5f has a stored exponent
  // of 126, which becomes 14.
  const int exp = static_cast<int>((x >> 23) & 0xff) - 127 + 15;
  // Values below the normal half range become a signed zero, since no subnormals are produced.
  if (exp <= 0) return sign;
  // Values too large saturate to the largest finite half, 65504, keeping their sign, rather than
  // becoming infinity.
  if (exp >= 31) return static_cast<std::uint16_t>(sign | 0x7bffu);
  // Adding half of bit 13's weight before the 13 low bits are dropped rounds to the nearest 10-bit
  // mantissa, with ties rounding up.
  std::uint32_t mant = (x & 0x7fffffu) + 0x1000u;  // round at bit 13
  std::uint32_t e = static_cast<std::uint32_t>(exp);
  // A carry into bit 23 means the mantissa rounded up to the next power of two, so it resets to
  // zero and the exponent goes up by one.
  if (mant & 0x800000u) {
    mant = 0;
    ++e;
  }
  // That exponent bump can push the value past the half range, so it saturates here too.
  if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7bffu);
  return static_cast<std::uint16_t>(sign | (e << 10) | (mant >> 13));
}

class Writer {
 public:
  Writer(std::ofstream& out, Stream& rng) : out_(out), rng_(rng) {}

  // A weight matrix: f16 (f32 for a f32 model), scaled to its fan-in.
  void weight(const std::string& name, std::vector<std::int32_t> ne, bool f16) {
    // The scale is 1/sqrt of the first dimension, for example about 0.0442 when that dimension is
    // 512.
    const float scale = 1.0f / std::sqrt(static_cast<float>(ne[0]));
    tensor(name, ne, f16 ? kTypeF16 : kTypeF32, [&] { return rng_.uniform(scale); });
  }
  // A bias, positional table or layer-norm vector, always f32.
  void vec(const std::string& name, std::vector<std::int32_t> ne, float base, float spread) {
    // Layer-norm weights are drawn near 1 ± 0.1, and biases and tables near 0 with the given
    // spread.
    tensor(name, ne, kTypeF32, [&] { return base + rng_.uniform(spread); });
  }

 private:
  // Writes the dimension count, name length, type and each dimension as int32, then the name
  // without a terminator, then the element data. The element count is the product of the
  // dimensions.
  template <class Draw>
  void tensor(const std::string& name, const std::vector<std::int32_t>& ne, std::int32_t type, Draw draw) {
    put(static_cast<std::int32_t>(ne.size()));
    put(static_cast<std::int32_t>(name.size()));
    put(type);
    std::size_t count = 1;
    for (auto n : ne) {
      put(n);
      count *= static_cast<std::size_t>(n);
    }
    out_.write(name.data(), static_cast<std::streamsize>(name.size()));
    if (type == kTypeF16) {
      std::vector<std::uint16_t> data(count);
      // Elements are drawn in storage order, so the call order fixes both the bytes and the rest
      // of the random stream.
      for (auto& v : data) v = to_half(draw());
      out_.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(count * 2));
    } else {
      std::vector<float> data(count);
      for (auto& v : data) v = draw();
      out_.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(count * 4));
    }
  }
  template <class T>
  void put(T v) {
    // Writes raw bytes in host byte order.
    out_.write(reinterpret_cast<const char*>(&v), sizeof v);
  }

  // Writer holds references, so the stream and the generator must outlive it.
  std::ofstream& out_;
  Stream& rng_;
};

// Only query, value and out get biases. Key has a weight alone.
void attention(Writer& w, const std::string& p, std::int32_t n, bool f16) {
  w.weight(p + ".query.weight", {n, n}, f16);
  w.vec(p + ".query.bias", {n}, 0.0f, 0.02f);
  w.weight(p + ".key.weight", {n, n}, f16);
  w.weight(p + ".value.weight", {n, n}, f16);
  w.vec(p + ".value.bias", {n}, 0.0f, 0.02f);
  w.weight(p + ".out.weight", {n, n}, f16);
  w.vec(p + ".out.bias", {n}, 0.0f, 0.02f);
}

void block(Writer& w, const std::string& p, std::int32_t n, bool f16, bool cross) {
  w.vec(p + ".mlp_ln.weight", {n}, 1.0f, 0.1f);
  w.vec(p + ".mlp_ln.bias", {n}, 0.0f, 0.02f);
  // The MLP widens to 4n and projects back to n.
  w.weight(p + ".mlp.0.weight", {n, 4 * n}, f16);
  w.vec(p + ".mlp.0.bias", {4 * n}, 0.0f, 0.02f);
  w.weight(p + ".mlp.2.weight", {4 * n, n}, f16);
  w.vec(p + ".mlp.2.bias", {n}, 0.0f, 0.02f);
  w.vec(p + ".attn_ln.weight", {n}, 1.0f, 0.1f);
  w.vec(p + ".attn_ln.bias", {n}, 0.0f, 0.02f);
  attention(w, p + ".attn", n, f16);
  // Only decoder blocks add cross-attention.
  if (!cross) return;
  w.vec(p + ".cross_attn_ln.weight", {n}, 1.0f, 0.1f);
  w.vec(p + ".cross_attn_ln.bias", {n}, 0.0f, 0.02f);
  attention(w, p + ".cross_attn", n, f16);
}

void tensors(Writer& w, const Shape& s) {
  const bool f16 = s.ftype == 1;
  const std::int32_t a = s.n_audio_state, t = s.n_text_state;
  w.vec("encoder.positional_embedding", {a, s.n_audio_ctx}, 0.0f, 0.5f);
  // The conv kernels are always stored as f16, even for an f32 model.
  w.weight("encoder.conv1.weight", {3, s.n_mels, a}, true);
  w.vec("encoder.conv1.bias", {1, a}, 0.0f, 0.02f);
  w.weight("encoder.conv2.weight", {3, a, a}, true);
  w.vec("encoder.conv2.bias", {1, a}, 0.0f, 0.02f);
  w.vec("encoder.ln_post.weight", {a}, 1.0f, 0.1f);
  w.vec("encoder.ln_post.bias", {a}, 0.0f, 0.02f);
  // Encoder blocks omit cross-attention, and decoder blocks below include it.
  for (int i = 0; i < s.n_audio_layer; ++i) block(w, "encoder.blocks." + std::to_string(i), a, f16, false);
  w.vec("decoder.positional_embedding", {t, s.n_text_ctx}, 0.0f, 0.5f);
  w.weight("decoder.token_embedding.weight", {t, s.n_vocab}, f16);
  w.vec("decoder.ln.weight", {t}, 1.0f, 0.1f);
  w.vec("decoder.ln.bias", {t}, 0.0f, 0.02f);
  for (int i = 0; i < s.n_text_layer; ++i) block(w, "decoder.blocks." + std::to_string(i), t, f16, true);
}

}  // namespace

std::expected<void, std::string> write_random_model(const std::filesystem::path& header_model,
                                                    const std::filesystem::path& out, std::uint64_t seed) {
  std::ifstream in(header_model, std::ios::binary);
  if (!in) return std::unexpected("cannot open " + header_model.string());
  // Reads the whole input into memory, because all of it is copied ahead of the new tensors.
  std::vector<char> head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint32_t magic = 0;
  Shape s{};
  // At least 48 bytes are needed: the 4-byte magic plus eleven 4-byte fields.
  if (head.size() < sizeof magic + sizeof s) return std::unexpected("too short: " + header_model.string());
  std::memcpy(&magic, head.data(), sizeof magic);
  std::memcpy(&s, head.data() + sizeof magic, sizeof s);
  if (magic != kMagic) return std::unexpected("not a speech model file: " + header_model.string());
  // Any ftype other than 0 or 1 is refused before anything is written.
  if (s.ftype != 0 && s.ftype != 1) return std::unexpected("only f32 and f16 model shapes are generated");

  // concat appends to the full file name, so "m.bin" becomes "m.bin.part".
  const auto tmp = std::filesystem::path(out).concat(".part");
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    if (!o) return std::unexpected("cannot write " + tmp.string());
    o.write(head.data(), static_cast<std::streamsize>(head.size()));
    Stream rng(seed);
    Writer w(o, rng);
    tensors(w, s);
    o.flush();
    // The stream state after the flush reflects every earlier write. On failure the function
    // returns before the rename, so out is not written.
    if (!o) return std::unexpected("write failed: " + tmp.string());
  }
  std::error_code ec;
  // rename puts the finished file in place of out.
  std::filesystem::rename(tmp, out, ec);
  if (ec) return std::unexpected("rename failed: " + ec.message());
  return {};
}

}  // namespace orvane_tools
