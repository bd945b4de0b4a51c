/*
 * Keeps a capped list of dictated texts with their Unix times in history.json, oldest first, and
 * lets several History objects share it through the file. Each change made by record,
 * remove_newest or wipe takes the process-wide lock from lock_file. record and remove_newest also
 * re-read the file through refresh, so entries written meanwhile are kept, then edit the list and
 * write it back whole. When history is disabled nothing is loaded or recorded, but wipe still
 * deletes the file.
 */
#include <orvane/core/history.hpp>

#include <orvane/core/files.hpp>
#include <orvane/core/unicode.hpp>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane_core::history {
namespace {

// Both fields are required and a repeated key fails; at_unix_secs must read as an unsigned 64-bit
// integer.
std::expected<Entry, std::string> read_entry(const json::Value& v) {
  auto r = json::Record::open(v, "struct Entry", {"at_unix_secs", "text"}, json::Repeats::Fail);
  if (!r) return std::unexpected(r.error());
  auto at = r->require("at_unix_secs");
  if (!at) return std::unexpected(at.error());
  auto secs = json::read_integer<std::uint64_t>(**at);
  if (!secs) return std::unexpected(secs.error());
  auto text = r->require("text");
  if (!text) return std::unexpected(text.error());
  auto s = json::read_string(**text);
  if (!s) return std::unexpected(s.error());
  return Entry{*secs, std::move(*s)};
}

// Parses the whole file; one bad entry rejects it all, so callers either replace their list or
// keep it.
std::expected<std::deque<Entry>, std::string> read_entries(std::string_view content) {
  auto v = json::parse(content);
  if (!v) return std::unexpected(v.error());
  if (v->type != json::Value::Type::Array)
    return std::unexpected(
        json::at(*v, fmt::format("invalid type: {}, expected a sequence", json::describe(*v))));
  std::deque<Entry> out;
  for (const json::Value& item : v->items) {
    auto e = read_entry(item);
    if (!e) return std::unexpected(e.error());
    out.push_back(std::move(*e));
  }
  return out;
}

// Drops from the front, where the oldest entries are, until at most kLimit remain.
void keep_newest(std::deque<Entry>& items) {
  while (items.size() > kLimit) items.pop_front();
}

}  // namespace

json::Dom Entry::to_json() const {
  json::Dom d = json::Dom::object();
  d["at_unix_secs"] = at_unix_secs;
  d["text"] = text;
  return d;
}

History History::load(const std::filesystem::path& data_dir, bool enabled) {
  History h;
  h.path = data_dir / "history.json";
  h.enabled = enabled;
  // Stranded temporaries are removed even when history is off.
  files::remove_temporaries(h.path, files::Temporaries::Stranded);
  if (!enabled) return h;
  struct stat st {};
  // Only a missing file starts silently empty; any other stat failure falls through to the read,
  // whose error lands in `note`.
  if (::stat(h.path.c_str(), &st) != 0 && errno == ENOENT) return h;
  auto content = files::read_text(h.path);
  // A failed read or parse leaves the list empty and explains why in `note` instead of failing the
  // load.
  if (!content) {
    h.note = fmt::format("could not be read ({})", content.error());
    return h;
  }
  auto items = read_entries(*content);
  if (!items) {
    h.note = fmt::format("unreadable, starting empty ({})", items.error());
    return h;
  }
  h.items = std::move(*items);
  keep_newest(h.items);
  return h;
}

// Serializes every item and replaces the file whole; encoding exceptions and directory errors
// become history errors.
std::expected<void, CoreError> History::save() const {
  std::string bytes;
  try {
    json::Dom d = json::Dom::array();
    for (const Entry& e : items) d.push_back(e.to_json());
    bytes = json::pretty(d);
  } catch (const std::exception& e) {
    return std::unexpected(CoreError::history(fmt::format("encode: {}", e.what())));
  }
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(CoreError::history(fmt::format("data dir: {}", ec.message())));
  }
  if (auto w = files::write_whole(path, bytes); !w)
    return std::unexpected(CoreError::history(fmt::format("write: {}", w.error())));
  return {};
}

std::expected<void, CoreError> History::record(std::string_view text, std::uint64_t at_unix_secs) {
  // Disabled history or whitespace-only text is a silent success; text that passes is stored
  // untrimmed.
  if (!enabled || unicode::trim(text).empty()) return {};
  const auto held = lock_file();
  // Re-reading under the lock keeps entries that another History saved since this one last looked.
  refresh();
  items.push_back(Entry{at_unix_secs, std::string(text)});
  keep_newest(items);
  return save();
}

// Removes the newest entry only when its text equals `text` exactly. Returns false when there is
// no match or the save fails, and stores the save's error through `error` when that pointer is
// non-null.
bool History::remove_newest(std::string_view text, std::optional<CoreError>* error) {
  const auto held = lock_file();
  refresh();
  if (items.empty() || items.back().text != text) return false;
  items.pop_back();
  if (auto s = save(); !s) {
    if (error) *error = s.error();
    return false;
  }
  return true;
}

// Runs whether or not history is enabled; a file that is already gone counts as wiped.
std::expected<void, CoreError> History::wipe() {
  const auto held = lock_file();
  items.clear();
  // Copies of the text in a temporary of an interrupted save would outlive the wipe.
  files::remove_temporaries(path, files::Temporaries::All);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(CoreError::history(fmt::format("wipe: {}", files::error_text(errno))));
  return {};
}

// A missing file empties the list, while an unreadable or unparsable one leaves the in-memory list
// as it was.
void History::refresh() {
  if (!enabled) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    items.clear();
    return;
  }
  auto content = files::read_text(path);
  if (!content) return;
  auto read = read_entries(*content);
  if (!read) return;
  items = std::move(*read);
  keep_newest(items);
}

// Recursive, so a thread that already holds it can lock it again without deadlock.
std::unique_lock<std::recursive_mutex> lock_file() {
  // Leaked on purpose: a detached thread may still write while statics are destroyed.
  static auto* mutex = new std::recursive_mutex();
  return std::unique_lock(*mutex);
}

std::uint64_t now_unix_secs() {
  const auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Times before the epoch clamp to 0.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace orvane_core::history
