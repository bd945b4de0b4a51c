#pragma once
// The fixed cleanup rules every transcript passes, and the text repairs the
// cleanup stage and the guardrails share with them. Pure functions of their
// arguments: no state, no logging, no failure; any UTF-8 input gives a text.

#include <cstddef>
#include <span>
#include <string>

namespace orvane_core::rules {

// True when losing the first `dropped` of `words` (the text before repair) is
// acceptable: zero words, a head holding a correction marker, or a head of
// fillers and bridge words only. `dropped` larger than the list counts as all.
bool head_drop_is_sanctioned(std::span<const std::string> words, std::size_t dropped);

}  // namespace orvane_core::rules
