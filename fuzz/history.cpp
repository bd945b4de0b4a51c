// The history file, through the loader the engine and the pages use.
#include <orvane/core/history.hpp>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvane_fuzz::as_file("history.json", data, size);
  const auto h = orvane_core::history::History::load(orvane_fuzz::scratch(), true);
  for (const auto& e : h.newest_first()) (void)e.to_json();
  return 0;
}
