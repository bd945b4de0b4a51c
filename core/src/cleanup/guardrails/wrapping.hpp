#pragma once
// What a language model puts around the text it was asked to give back.

#include <string_view>

namespace orvane_core::guardrails::detail {

// True when `lower`, a trimmed and lower-cased repair, opens with a preface ("here's the
// corrected text:", "sure! here you go:", "output:"), is wrapped whole in emphasis, markup or
// a heading or quote marker, holds a reasoning tag, or ends with a "(note: ...)".
bool is_wrapped(std::string_view lower);

}  // namespace orvane_core::guardrails::detail
