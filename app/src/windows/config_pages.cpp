// Lookup and expansion of the embedded page files.

#include <orvane/app/config.hpp>

#include <brotli/decode.h>

namespace orvane_app_lib::config {

const PageFile* find_page(std::span<const PageFile> table, std::string_view path) {
  for (const PageFile& f : table)
    if (f.path == path) return &f;
  return nullptr;
}

std::optional<std::string> decompress(const PageFile& file) {
  std::string out(file.size, '\0');
  std::size_t got = out.size();
  // A buffer of exactly the recorded size: more output than that is damage too.
  const BrotliDecoderResult r = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &got,
                                                        reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || got != file.size) return std::nullopt;
  return out;
}

}  // namespace orvane_app_lib::config
