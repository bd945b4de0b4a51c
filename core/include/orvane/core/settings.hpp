#pragma once
// The user's settings record and its file "settings.json" in the data directory.
//
// The record is a plain value: safe to copy between threads, nothing in it
// refers to anything else. Every caller loads a fresh copy when it needs
// current values; a change becomes durable only through `save`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <orvane/core/core_error.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/language.hpp>
#include <orvane/core/language_need.hpp>

namespace orvane_core::settings {

// JSON "rules", "local_llm", "byo".
enum class CleanupLevel : std::uint8_t { Rules, LocalLlm, Byo };
// The name log lines use: "Rules", "LocalLlm", "Byo".
std::string_view to_string(CleanupLevel level);

// Numbered 0 to 3 as the pill stores it. JSON "wave", "language", "both", "hidden".
enum class PillShows : std::uint8_t { Wave, Language, Both, Hidden };

// Numbered 0 to 2. JSON "dark", "light", "system".
enum class Theme : std::uint8_t { Dark, Light, System };

// Key codes in the Windows virtual-key numbering; the platform layer maps them.
struct HotkeySetting {
  std::uint32_t vk = 162;
  std::optional<std::uint32_t> vk2 = 91;  // none: a single-key hotkey
  bool toggle = false;                    // true: press to start, press again to stop

  bool operator==(const HotkeySetting&) const = default;
};

struct CleanupSetting {
  CleanupLevel level = CleanupLevel::Rules;
  bool remove_fillers = true;
  bool spoken_punctuation = true;
  bool format_times = true;
  bool strip_typographic_dashes = true;

  bool operator==(const CleanupSetting&) const = default;
};

struct PillSetting {
  PillShows shows = PillShows::Both;
  std::uint8_t scale_percent = 125;

  // `scale_percent` bounded to 50..150.
  std::uint8_t scale() const;
  bool operator==(const PillSetting&) const = default;
};

struct ByoSetting {
  bool cleanup = false;  // repair through the user's cleanup endpoint
  bool stt = false;      // transcribe through the user's speech endpoint
  std::uint64_t timeout_ms = 30000;

  bool operator==(const ByoSetting&) const = default;
};

// Fields in declared order, which is also the key order of every JSON form.
// The member initialisers are the record defaults.
struct Settings {
  HotkeySetting hotkey;
  std::optional<std::string> model;  // a file in "models", or an absolute path; none: automatic
  std::optional<std::int32_t> stt_threads;
  std::uint64_t restore_delay_ms = 500;
  CleanupSetting cleanup;
  Language primary_language = Language::English;
  std::optional<Language> secondary_language;
  bool bidi_isolation = true;
  bool history_enabled = true;
  std::optional<std::uint64_t> cpu_benchmark_ms;
  std::optional<std::string> gpu_backend;
  ByoSetting byo;
  bool first_run_done = true;  // false only in the file a fresh install writes
  bool instant_capture = false;
  PillSetting pill;
  Theme theme = Theme::System;
  std::string ui_language;  // empty: follow the system

  // `data_dir`/"settings.json".
  static std::filesystem::path path(const std::filesystem::path& data_dir);

  // Reads the file (last of a repeated key wins, then the "languages"
  // migration). With no file, writes the fresh-install record
  // (`first_run_done` false) and returns it with `created` true. Never
  // writes an existing file. Errors: CoreError::settings with
  // "read {path}: {why}" or "parse {path}: {why}", or the error of `save`.
  static std::expected<std::pair<Settings, bool>, CoreError> load_or_init(
      const std::filesystem::path& data_dir);

  // Creates `data_dir` with its parents and replaces "settings.json" with the
  // pretty form (no final line feed), atomically. Errors: CoreError::settings
  // with "create {dir}: {why}", "serialize: {why}" or "write {path}: {why}".
  std::expected<void, CoreError> save(const std::filesystem::path& data_dir) const;

  // The record defaults (`first_run_done` true).
  static Settings defaults();
  // A full copy.
  Settings clone() const;

  // The JSON object: seventeen keys in field order, nested records likewise.
  json::Dom to_json() const;
  // The page-command answer: `to_json` written compactly.
  std::string body() const;

  // Reads JSON text; a key repeated within one object fails ("duplicate field `x`").
  static std::expected<Settings, std::string> from_text(std::string_view text);
  // Reads a page-command argument already parsed; the last of a repeated key wins.
  static std::expected<Settings, std::string> from_command(const json::Value& value);

  // The primary language and the secondary one when set, sorted and de-duplicated.
  LanguageProfile language_profile() const;
  // Multilingual when a configured language is not English.
  models::LanguageNeed stt_language_need() const;
  bool needs_multilingual_stt() const;

  bool operator==(const Settings&) const = default;
};

// Turns an old file's "languages" list into the two language fields of `s`.
// Does nothing when `parsed` (the whole file's value) has "primary_language",
// has no "languages", or its list does not read as languages.
void migrate_languages(Settings& s, const json::Value& parsed);

// Held by every writer of "settings.json" in this process from its read to its write, so that
// two read-change-write cycles never interleave. Re-entrant on the thread that holds it.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lock_file();

// Under that lock: reads the file (the fresh-install record when there is none), applies
// `change` and saves the result, which it returns. Errors: those of load_or_init and save.
std::expected<Settings, CoreError> update_file(const std::filesystem::path& data_dir,
                                               const std::function<void(Settings&)>& change);

}  // namespace orvane_core::settings
