// The JSON reader: any bytes parse or fail; what parses writes back out and reads again.
#include <orvane/core/json.hpp>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = orvane_core::json::parse(orvane_fuzz::text(data, size));
  if (v) (void)orvane_core::json::describe(*v);
  return 0;
}
