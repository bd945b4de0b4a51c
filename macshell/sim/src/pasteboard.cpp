/*
 * Simulates a pasteboard for tests, keeping items, a change counter and a write counter behind one
 * mutex. Switches set by the test can make string setting or writing fail, or make the item list
 * read as absent. Code under test builds items with set_string or set_data, empties the board with
 * clear_contents, then appends with write_objects. A test can replace the contents with
 * external_write, which bumps the change count the way another program's copy would, and can read
 * them back through contents or string. text_item and data_item build single-entry items for such
 * tests.
 */
#include "orvane/macshell/sim/pasteboard.hpp"

namespace orvane_macshell::sim {

std::optional<std::vector<platform::PasteboardItem>> SimPasteboard::items() {
  std::lock_guard lock(mutex_);
  // When answer_nil is on, reads give nullopt rather than an empty list, so callers see an absent
  // board apart from an empty one.
  if (nil_) return std::nullopt;
  return items_;
}

std::int64_t SimPasteboard::clear_contents() {
  std::lock_guard lock(mutex_);
  items_.clear();
  // Returns the count after incrementing, so two clears in a row return values one apart.
  return ++change_;
}

bool SimPasteboard::set_string(platform::PasteboardItem& item, std::string_view text, std::string_view type) {
  {
    std::lock_guard lock(mutex_);
    if (refuse_string_) return false;
  }
  // The lock covers only the refusal check; the item belongs to the caller and is not shared
  // state.
  item.entries.push_back({std::string(type), std::vector<std::uint8_t>(text.begin(), text.end())});
  return true;
}

bool SimPasteboard::set_data(platform::PasteboardItem& item, std::vector<std::uint8_t> data,
                             std::string_view type) {
  // There is no refusal switch here, unlike set_string, so this always succeeds.
  item.entries.push_back({std::string(type), std::move(data)});
  return true;
}

bool SimPasteboard::write_objects(const std::vector<platform::PasteboardItem>& items) {
  std::lock_guard lock(mutex_);
  if (refuse_write_) return false;
  ++writes_;
  // Appends rather than replaces and leaves the change count alone; only clear_contents and
  // external_write move it.
  items_.insert(items_.end(), items.begin(), items.end());
  return true;
}

std::int64_t SimPasteboard::change_count() {
  std::lock_guard lock(mutex_);
  return change_;
}

void SimPasteboard::external_write(std::vector<platform::PasteboardItem> items) {
  std::lock_guard lock(mutex_);
  items_ = std::move(items);
  ++change_;
}

std::vector<platform::PasteboardItem> SimPasteboard::contents() {
  std::lock_guard lock(mutex_);
  return items_;
}

std::optional<std::string> SimPasteboard::string() {
  std::lock_guard lock(mutex_);
  for (const auto& item : items_)
    for (const auto& e : item.entries)
      if (e.type == platform::kPasteboardTypeString && e.data)
        return std::string(e.data->begin(), e.data->end());
  return std::nullopt;
}

void SimPasteboard::refuse_string(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_string_ = refuse;
}

void SimPasteboard::refuse_write(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_write_ = refuse;
}

void SimPasteboard::answer_nil(bool nil) {
  std::lock_guard lock(mutex_);
  nil_ = nil;
}

std::size_t SimPasteboard::write_count() {
  std::lock_guard lock(mutex_);
  return writes_;
}

platform::PasteboardItem text_item(std::string_view text) {
  return {
      {{std::string(platform::kPasteboardTypeString), std::vector<std::uint8_t>(text.begin(), text.end())}}};
}

platform::PasteboardItem data_item(std::string_view type, std::vector<std::uint8_t> data) {
  return {{{std::string(type), std::move(data)}}};
}

}  // namespace orvane_macshell::sim
