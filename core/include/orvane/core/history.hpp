#pragma once
// The history of the last 20 dictations, in "history.json" of the data
// directory: a recovery net for a text that landed nowhere. The engine's copy
// lives on the runtime thread, page commands load their own; every change
// re-reads the file under one process-wide lock, so a wipe made by another
// copy is never written back.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include <orvane/core/core_error.hpp>
#include <orvane/core/json.hpp>

namespace orvane_core::history {

inline constexpr std::size_t kLimit = 20;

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
  // newest kLimit entries; never rewrites the file.
  static History load(const std::filesystem::path& data_dir, bool enabled);

  // Replaces the file with `items`, oldest first, as pretty JSON, whatever
  // `enabled` says. Errors: CoreError::history with "encode: {}",
  // "data dir: {}" or "write: {}".
  std::expected<void, CoreError> save() const;

  // Under the lock: re-reads the file (see refresh), appends `text` (kept
  // untrimmed) at `at_unix_secs`, drops the oldest beyond kLimit and saves.
  // Disabled, or blank text: nothing changes, nothing is written. A failed
  // save keeps the entry in memory.
  std::expected<void, CoreError> record(std::string_view text, std::uint64_t at_unix_secs);

  // Under the lock: removes the newest entry when it is `text`, and saves.
  // False when there was no such entry or the save failed (`error` says why).
  bool remove_newest(std::string_view text, std::optional<CoreError>* error = nullptr);

  // Under the lock: empties `items` and deletes the file (a missing file is
  // fine) and the temporaries of saves that were cut short, which hold copies
  // of it. Error: CoreError::history with "wipe: {}".
  std::expected<void, CoreError> wipe();

  // Takes the file's entries when enabled: none for a missing file; an
  // unreadable or malformed file leaves `items` as they are. Call with the lock held.
  void refresh();

  // The entries from newest to oldest, borrowing the history.
  auto newest_first() const { return items | std::views::reverse; }
};

// Held by every writer of "history.json" in this process from its read to its write.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lock_file();

// Wall-clock whole seconds since the Unix epoch; 0 before it.
std::uint64_t now_unix_secs();

}  // namespace orvane_core::history
