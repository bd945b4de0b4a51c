#pragma once
// The reading sentence of each built-in sample clip.

#include <optional>
#include <string_view>

namespace orvane_core::samples {

struct Sample {
  std::string_view code;      // language code of the clip
  std::string_view sentence;  // what its speaker reads, in logical order
};

// The sample whose code equals `code` exactly ("ur" or "ar").
std::optional<Sample> get(std::string_view code);

}  // namespace orvane_core::samples
