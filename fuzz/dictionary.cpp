// The personal dictionary's file.
#include <orvane/core/dictionary.hpp>

#include "support.hpp"

// Any bytes are parsed as dictionary text, and only a successful parse goes on to build hints.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto d = orvane_core::dictionary::Dictionary::parse(orvane_fuzz::text(data, size));
  if (d) (void)d->hints();
  return 0;
}
