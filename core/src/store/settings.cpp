/*
 * Loads, validates and saves the Settings record as settings.json. read_settings opens the
 * top-level object against a fixed key list and fills a default-constructed Settings field by
 * field through take and take_optional, handing the four nested objects to their own readers. The
 * first failing field stops the chain, and its message becomes the error. The Repeats mode chosen
 * by each entry point decides whether a repeated key fails or the last one wins. to_json writes
 * the same keys back, with enums as names and empty optionals as null, and load_or_init runs
 * migrate_languages after reading.
 */
#include <orvane/core/settings.hpp>

#include <orvane/core/files.hpp>

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <sys/stat.h>

namespace orvane_core::settings {
namespace {

using json::Record;
using json::Repeats;
using json::Value;

// The only keys Record::open accepts for the top-level object; each has a matching take in
// read_settings and a matching entry in to_json.
constexpr std::array<std::string_view, 17> kSettingsKeys = {"hotkey",
                                                            "model",
                                                            "stt_threads",
                                                            "restore_delay_ms",
                                                            "cleanup",
                                                            "primary_language",
                                                            "secondary_language",
                                                            "bidi_isolation",
                                                            "history_enabled",
                                                            "cpu_benchmark_ms",
                                                            "gpu_backend",
                                                            "byo",
                                                            "first_run_done",
                                                            "instant_capture",
                                                            "pill",
                                                            "theme",
                                                            "ui_language"};
constexpr std::array<std::string_view, 3> kHotkeyKeys = {"vk", "vk2", "toggle"};
constexpr std::array<std::string_view, 5> kCleanupKeys = {"level", "remove_fillers", "spoken_punctuation",
                                                          "format_times", "strip_typographic_dashes"};
constexpr std::array<std::string_view, 2> kPillKeys = {"shows", "scale_percent"};
constexpr std::array<std::string_view, 3> kByoKeys = {"cleanup", "stt", "timeout_ms"};

// A name's index in each of these arrays is the enum's numeric value: enum_reader casts the index
// it reads, and to_json indexes by the cast value, so the order must follow the enum.
constexpr std::array<std::string_view, 3> kLevelNames = {"rules", "local_llm", "byo"};
constexpr std::array<std::string_view, 4> kShowsNames = {"wave", "language", "both", "hidden"};
constexpr std::array<std::string_view, 3> kThemeNames = {"dark", "light", "system"};

// Reads a present key into `out` (left as is when absent); false with `err` on failure.
template <typename T, typename F>
bool take(const Record& r, std::string_view key, T& out, F&& reader, std::string& err) {
  const Value* v = r.get(key);
  if (!v) return true;
  auto got = reader(*v);
  if (!got) {
    err = std::move(got.error());
    return false;
  }
  out = std::move(*got);
  return true;
}

// Like `take` for an optional field: null means none.
template <typename T, typename F>
bool take_optional(const Record& r, std::string_view key, std::optional<T>& out, F&& reader,
                   std::string& err) {
  const Value* v = r.get(key);
  // An explicit null clears the value, while an absent key goes on to take, which leaves the value
  // unchanged.
  if (v && v->is_null()) {
    out.reset();
    return true;
  }
  return take(r, key, out, std::forward<F>(reader), err);
}

template <typename E, std::size_t N>
auto enum_reader(const std::array<std::string_view, N>& names) {
  // Captures `names` by reference; the arrays passed in are namespace-scope constants, so the
  // reference outlives the lambda.
  return [&names](const Value& v) -> std::expected<E, std::string> {
    auto i = json::read_enum(v, names);
    if (!i) return std::unexpected(i.error());
    return static_cast<E>(*i);
  };
}

auto u32 = [](const Value& v) { return json::read_integer<std::uint32_t>(v); };
auto u64 = [](const Value& v) { return json::read_integer<std::uint64_t>(v); };
auto u8 = [](const Value& v) { return json::read_integer<std::uint8_t>(v); };
auto i32 = [](const Value& v) { return json::read_integer<std::int32_t>(v); };
auto boolean = [](const Value& v) { return json::read_bool(v); };
auto text = [](const Value& v) { return json::read_string(v); };

// The defaults inside a present nested object differ from the record defaults
// only for the hotkey: a present "hotkey" without "vk2" is a single key.
std::expected<HotkeySetting, std::string> read_hotkey(const Value& v, Repeats repeats) {
  auto r = Record::open(v, "struct HotkeySetting", kHotkeyKeys, repeats);
  if (!r) return std::unexpected(r.error());
  // Starting values for a present object; any key it lacks keeps them.
  HotkeySetting h{.vk = 162, .vk2 = std::nullopt, .toggle = false};
  std::string err;
  if (take(*r, "vk", h.vk, u32, err) && take_optional(*r, "vk2", h.vk2, u32, err) &&
      take(*r, "toggle", h.toggle, boolean, err))
    return h;
  return std::unexpected(err);
}

std::expected<CleanupSetting, std::string> read_cleanup(const Value& v, Repeats repeats) {
  auto r = Record::open(v, "struct CleanupSetting", kCleanupKeys, repeats);
  if (!r) return std::unexpected(r.error());
  CleanupSetting c;
  std::string err;
  // The && chain stops at the first failure, so `err` holds that field's message and later fields
  // are not read; absent fields keep CleanupSetting's defaults.
  if (take(*r, "level", c.level, enum_reader<CleanupLevel>(kLevelNames), err) &&
      take(*r, "remove_fillers", c.remove_fillers, boolean, err) &&
      take(*r, "spoken_punctuation", c.spoken_punctuation, boolean, err) &&
      take(*r, "format_times", c.format_times, boolean, err) &&
      take(*r, "strip_typographic_dashes", c.strip_typographic_dashes, boolean, err))
    return c;
  return std::unexpected(err);
}

std::expected<PillSetting, std::string> read_pill(const Value& v, Repeats repeats) {
  auto r = Record::open(v, "struct PillSetting", kPillKeys, repeats);
  if (!r) return std::unexpected(r.error());
  PillSetting p;
  std::string err;
  if (take(*r, "shows", p.shows, enum_reader<PillShows>(kShowsNames), err) &&
      take(*r, "scale_percent", p.scale_percent, u8, err))
    return p;
  return std::unexpected(err);
}

std::expected<ByoSetting, std::string> read_byo(const Value& v, Repeats repeats) {
  auto r = Record::open(v, "struct ByoSetting", kByoKeys, repeats);
  if (!r) return std::unexpected(r.error());
  ByoSetting b;
  std::string err;
  if (take(*r, "cleanup", b.cleanup, boolean, err) && take(*r, "stt", b.stt, boolean, err) &&
      take(*r, "timeout_ms", b.timeout_ms, u64, err))
    return b;
  return std::unexpected(err);
}

// Binds the caller's Repeats mode into a one-argument reader, so nested objects follow the same
// rule as the top level.
template <auto Read>
auto nested(Repeats repeats) {
  return [repeats](const Value& v) { return Read(v, repeats); };
}

std::expected<Settings, std::string> read_settings(const Value& v, Repeats repeats) {
  auto r = Record::open(v, "struct Settings", kSettingsKeys, repeats);
  if (!r) return std::unexpected(r.error());
  // Starts from defaults, so every absent key keeps its default value.
  Settings s;
  std::string err;
  const bool ok = take(*r, "hotkey", s.hotkey, nested<read_hotkey>(repeats), err) &&
                  take_optional(*r, "model", s.model, text, err) &&
                  take_optional(*r, "stt_threads", s.stt_threads, i32, err) &&
                  take(*r, "restore_delay_ms", s.restore_delay_ms, u64, err) &&
                  take(*r, "cleanup", s.cleanup, nested<read_cleanup>(repeats), err) &&
                  take(*r, "primary_language", s.primary_language, language::from_json, err) &&
                  take_optional(*r, "secondary_language", s.secondary_language, language::from_json, err) &&
                  take(*r, "bidi_isolation", s.bidi_isolation, boolean, err) &&
                  take(*r, "history_enabled", s.history_enabled, boolean, err) &&
                  take_optional(*r, "cpu_benchmark_ms", s.cpu_benchmark_ms, u64, err) &&
                  take_optional(*r, "gpu_backend", s.gpu_backend, text, err) &&
                  take(*r, "byo", s.byo, nested<read_byo>(repeats), err) &&
                  take(*r, "first_run_done", s.first_run_done, boolean, err) &&
                  take(*r, "instant_capture", s.instant_capture, boolean, err) &&
                  take(*r, "pill", s.pill, nested<read_pill>(repeats), err) &&
                  take(*r, "theme", s.theme, enum_reader<Theme>(kThemeNames), err) &&
                  take(*r, "ui_language", s.ui_language, text, err);
  if (!ok) return std::unexpected(err);
  return s;
}

template <typename T>
json::Dom or_null(const std::optional<T>& o) {
  // Empty optionals serialize as null, which take_optional reads back as empty.
  return o ? json::Dom(*o) : json::Dom(nullptr);
}

}  // namespace

std::string_view to_string(CleanupLevel level) {
  switch (level) {
    case CleanupLevel::Rules: return "Rules";
    case CleanupLevel::LocalLlm: return "LocalLlm";
    case CleanupLevel::Byo: return "Byo";
  }
  // Reached only for a value outside the three named cases.
  return "Rules";
}

// Clamps the stored percentage for use, so 30 gives 50 and 200 gives 150; scale_percent itself
// keeps the value that was read.
std::uint8_t PillSetting::scale() const { return std::clamp<std::uint8_t>(scale_percent, 50, 150); }

std::filesystem::path Settings::path(const std::filesystem::path& data_dir) {
  return data_dir / "settings.json";
}

std::expected<std::pair<Settings, bool>, CoreError> Settings::load_or_init(
    const std::filesystem::path& data_dir) {
  const std::filesystem::path file = path(data_dir);
  files::remove_temporaries(file, files::Temporaries::Stranded);
  struct stat st {};
  // Any stat failure, not only a missing file, writes fresh defaults with first_run_done false and
  // returns true as the created flag.
  if (::stat(file.c_str(), &st) != 0) {
    Settings fresh;
    fresh.first_run_done = false;
    if (auto saved = fresh.save(data_dir); !saved) return std::unexpected(saved.error());
    return std::pair{std::move(fresh), true};
  }
  auto content = files::read_text(file);
  if (!content)
    return std::unexpected(CoreError::settings(fmt::format("read {}: {}", file.string(), content.error())));
  auto parsed = json::parse(*content);
  if (!parsed)
    return std::unexpected(CoreError::settings(fmt::format("parse {}: {}", file.string(), parsed.error())));
  // For a file read from disk, a repeated key's last value wins.
  auto s = read_settings(*parsed, Repeats::KeepLast);
  if (!s) return std::unexpected(CoreError::settings(fmt::format("parse {}: {}", file.string(), s.error())));
  // Passes the parsed document as well as the result, since the migration must see whether
  // primary_language was present at all.
  migrate_languages(*s, *parsed);
  return std::pair{std::move(*s), false};
}

// Creates the folder, serializes, then replaces the file whole; each step's failure becomes a
// settings error naming the path.
std::expected<void, CoreError> Settings::save(const std::filesystem::path& data_dir) const {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec)
    return std::unexpected(
        CoreError::settings(fmt::format("create {}: {}", data_dir.string(), ec.message())));
  std::string bytes;
  try {
    bytes = json::pretty(to_json());
  } catch (const std::exception& e) {
    return std::unexpected(CoreError::settings(fmt::format("serialize: {}", e.what())));
  }
  const std::filesystem::path file = path(data_dir);
  if (auto w = files::write_whole(file, bytes); !w)
    return std::unexpected(CoreError::settings(fmt::format("write {}: {}", file.string(), w.error())));
  return {};
}

Settings Settings::defaults() { return Settings{}; }

Settings Settings::clone() const { return *this; }

json::Dom Settings::to_json() const {
  json::Dom h = json::Dom::object();
  h["vk"] = hotkey.vk;
  h["vk2"] = or_null(hotkey.vk2);
  h["toggle"] = hotkey.toggle;

  json::Dom c = json::Dom::object();
  // Enum values index the name arrays, so the file holds "local_llm" rather than the "LocalLlm"
  // that to_string gives.
  c["level"] = kLevelNames[static_cast<std::size_t>(cleanup.level)];
  c["remove_fillers"] = cleanup.remove_fillers;
  c["spoken_punctuation"] = cleanup.spoken_punctuation;
  c["format_times"] = cleanup.format_times;
  c["strip_typographic_dashes"] = cleanup.strip_typographic_dashes;

  json::Dom b = json::Dom::object();
  b["cleanup"] = byo.cleanup;
  b["stt"] = byo.stt;
  b["timeout_ms"] = byo.timeout_ms;

  json::Dom p = json::Dom::object();
  p["shows"] = kShowsNames[static_cast<std::size_t>(pill.shows)];
  p["scale_percent"] = pill.scale_percent;

  json::Dom d = json::Dom::object();
  d["hotkey"] = std::move(h);
  d["model"] = or_null(model);
  d["stt_threads"] = or_null(stt_threads);
  d["restore_delay_ms"] = restore_delay_ms;
  d["cleanup"] = std::move(c);
  d["primary_language"] = language::to_json(primary_language);
  d["secondary_language"] = secondary_language ? language::to_json(*secondary_language) : json::Dom(nullptr);
  d["bidi_isolation"] = bidi_isolation;
  d["history_enabled"] = history_enabled;
  d["cpu_benchmark_ms"] = or_null(cpu_benchmark_ms);
  d["gpu_backend"] = or_null(gpu_backend);
  d["byo"] = std::move(b);
  d["first_run_done"] = first_run_done;
  d["instant_capture"] = instant_capture;
  d["pill"] = std::move(p);
  d["theme"] = kThemeNames[static_cast<std::size_t>(theme)];
  d["ui_language"] = ui_language;
  return d;
}

// One-line form of to_json.
std::string Settings::body() const { return json::compact(to_json()); }

// Text given directly is read strictly: a repeated key fails.
std::expected<Settings, std::string> Settings::from_text(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  return read_settings(*parsed, Repeats::Fail);
}

// For a value that comes from a command, the last of a repeated key wins.
std::expected<Settings, std::string> Settings::from_command(const json::Value& value) {
  return read_settings(value, Repeats::KeepLast);
}

LanguageProfile Settings::language_profile() const {
  std::vector<Language> list{primary_language};
  if (secondary_language) list.push_back(*secondary_language);
  return LanguageProfile::create(std::move(list));
}

// Multilingual when the profile holds any language other than English.
models::LanguageNeed Settings::stt_language_need() const {
  const LanguageProfile profile = language_profile();
  const auto& langs = profile.languages();
  const bool other =
      std::any_of(langs.begin(), langs.end(), [](Language l) { return l != Language::English; });
  return other ? models::LanguageNeed::Multilingual : models::LanguageNeed::EnglishOnly;
}

bool Settings::needs_multilingual_stt() const {
  return stt_language_need() == models::LanguageNeed::Multilingual;
}

// Turns an older "languages" array into primary and secondary languages, only when the file has no
// primary_language key. An item that does not read as a language, or an empty array, leaves the
// settings unchanged. English is set aside and the rest are sorted by enum value and deduplicated.
// English plus one other X gives primary X with English as secondary. English alone gives English
// with no secondary. Two or more others take the lowest two values, and English is dropped.
void migrate_languages(Settings& s, const json::Value& parsed) {
  if (parsed.find("primary_language")) return;
  const Value* list = parsed.find("languages");
  if (!list || list->type != Value::Type::Array) return;
  std::vector<Language> langs;
  for (const Value& item : list->items) {
    auto l = language::from_json(item);
    if (!l) return;
    langs.push_back(*l);
  }
  if (langs.empty()) return;
  const bool had_english = std::find(langs.begin(), langs.end(), Language::English) != langs.end();
  std::erase(langs, Language::English);
  std::sort(langs.begin(), langs.end());
  langs.erase(std::unique(langs.begin(), langs.end()), langs.end());
  if (langs.empty()) {
    s.primary_language = Language::English;
    s.secondary_language.reset();
  } else if (langs.size() == 1) {
    s.primary_language = langs[0];
    s.secondary_language = had_english ? std::optional(Language::English) : std::nullopt;
  } else {
    s.primary_language = langs[0];
    s.secondary_language = langs[1];
  }
}

}  // namespace orvane_core::settings
