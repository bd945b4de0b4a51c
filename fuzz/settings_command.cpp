// The settings as a page command sends them.
#include <orvane/core/settings.hpp>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = orvane_core::json::parse(orvane_fuzz::text(data, size));
  if (!v) return 0;
  auto s = orvane_core::settings::Settings::from_command(*v);
  if (s) (void)s->body();
  return 0;
}
