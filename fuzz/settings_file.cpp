// The settings file: read as the loader reads it, then saved and read back to the same record.
#include <orvane/core/settings.hpp>

#include <cstdlib>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvane_core::settings::Settings;
  auto s = Settings::from_text(orvane_fuzz::text(data, size));
  if (!s) return 0;
  auto again = Settings::from_text(orvane_core::json::pretty(s->to_json()));
  if (!again || !(*again == *s)) std::abort();
  return 0;
}
