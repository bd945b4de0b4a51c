// The cleanup rules and the Urdu number words on arbitrary bytes. The first byte sets the
// rule switches.
#include <orvane/core/rules.hpp>
#include <orvane/core/urdu_num.hpp>

#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const orvane_core::rules::RuleSwitches switches{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0};
  const auto input = orvane_fuzz::text(data + 1, size - 1);
  static const orvane_core::dictionary::Dictionary dictionary;
  (void)orvane_core::rules::apply(input, dictionary, switches);
  (void)orvane_core::urdu_num::format_urdu_numbers(input);
  (void)orvane_core::rules::collapse_whitespace(input);
  return 0;
}
