// The manifest of installed models.
#include <orvane/core/models.hpp>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes become installed.json in the scratch folder, which the manifest loader reads.
  orvane_fuzz::as_file("installed.json", data, size);
  (void)orvane_core::models::Installed::load(orvane_fuzz::scratch());
  return 0;
}
