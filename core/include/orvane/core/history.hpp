#pragma once
// The history of the last 20 dictations, in "history.json" of the data
// directory: a recovery net for a text that landed nowhere. No lock: the
// engine's copy lives on the runtime thread, page commands load their own.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include <orvane/core/core_error.hpp>
#include <orvane/core/json.hpp>

namespace orvane_core::history {

inline constexpr std::size_t LIMIT = 20;

struct Entry {
  std::uint64_t at_unix_secs = 0;
  std::string text;  // exactly as recorded

  // {"at_unix_secs": ..., "text": ...} in that key order.
  json::Dom to_json() const;
  bool operator==(const Entry&) const = default;
};

struct History {
  std::filesystem::path path;       // data_dir/"history.json"
  std::deque<Entry> items;          // oldest at the front
  bool enabled = false;             // when false nothing is read or recorded
  std::optional<std::string> note;  // why the file was not usable at load

  // Never fails. Disabled: empty, the file untouched. A missing file is an
  // empty history; an unreadable or malformed one is empty with `note`
  // "could not be read ({})" or "unreadable, starting empty ({})". Keeps the
  // newest LIMIT entries; never rewrites the file.
  static History load(const std::filesystem::path& data_dir, bool enabled);

  // Replaces the file with `items`, oldest first, as pretty JSON, whatever
  // `enabled` says. Errors: CoreError::history with "encode: {}",
  // "data dir: {}" or "write: {}".
  std::expected<void, CoreError> save() const;

  // Appends `text` (kept untrimmed) at `at_unix_secs`, drops the oldest
  // beyond LIMIT and saves. Disabled, or blank text: nothing changes, nothing
  // is written. A failed save keeps the entry in memory.
  std::expected<void, CoreError> record(std::string_view text, std::uint64_t at_unix_secs);

  // Empties `items` and deletes the file (a missing file is fine) and the
  // temporaries of saves that were cut short, which hold copies of it.
  // Error: CoreError::history with "wipe: {}".
  std::expected<void, CoreError> wipe();

  // The entries from newest to oldest, borrowing the history.
  auto newest_first() const { return items | std::views::reverse; }
};

// Wall-clock whole seconds since the Unix epoch; 0 before it.
std::uint64_t now_unix_secs();

}  // namespace orvane_core::history
