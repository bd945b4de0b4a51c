/*
 * Decides whether dropping the first `dropped` words of a list is allowed. The dropped words' keys
 * are joined with single spaces, and the drop is allowed if that head holds a correction marker as
 * whole words, or if every dropped key is a filler, bridge or filler-phrase word. A count past the
 * list's end is clamped, and dropping nothing is always allowed.
 */
#include <orvane/core/rules.hpp>

#include <algorithm>
#include <vector>

#include "cleanup/rules/tables.hpp"
#include "cleanup/rules/words.hpp"

namespace orvane_core::rules {

namespace {

// Whole-word match only: the marker must be the entire head, lead it before a space, end it after
// a space, or sit between spaces, so a marker that is only part of a longer word never counts.
bool holds_marker(std::string_view head, std::string_view m) {
  if (head == m) return true;
  if (head.size() <= m.size()) return false;
  const std::string spaced_after = std::string(m) + ' ';
  const std::string spaced_before = ' ' + std::string(m);
  return head.starts_with(spaced_after) || head.ends_with(spaced_before) ||
         head.find(spaced_before + ' ') != std::string_view::npos;
}

bool is_allowance(std::string_view k) {
  return words::contains(tables::kFillerWords, k) || words::contains(tables::kBridgeWords, k) ||
         words::contains(tables::kFillerPhraseWords, k);
}

}  // namespace

// Joining the keys lets a marker of several words match across word boundaries in one check.
bool head_drop_is_sanctioned(std::span<const std::string> ws, std::size_t dropped) {
  dropped = std::min(dropped, ws.size());
  if (dropped == 0) return true;
  const std::vector<std::string> keys = words::keys_of(ws.first(dropped));
  const std::string head = words::join(keys);
  for (std::string_view m : tables::kCorrectionMarkers)
    if (holds_marker(head, m)) return true;
  return std::all_of(keys.begin(), keys.end(), [](const std::string& k) { return is_allowance(k); });
}

}  // namespace orvane_core::rules
