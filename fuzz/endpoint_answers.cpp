// What a user endpoint or the local server answers: chat completions, token lists, and the
// retry-after header. The first byte picks the reader.
#include <orvane/core/byo.hpp>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto body = orvane_fuzz::text(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: (void)orvane_core::byo::parse_chat_response(body); break;
    case 1: (void)orvane_core::byo::parse_tok_resp(body); break;
    default: (void)orvane_core::byo::retry_after_seconds(body); break;
  }
  return 0;
}
