// Records, helpers and the synchronous model commands. The download thread
// lives in models_cmd_download.cpp.
#include <orvane/app/models_cmd.hpp>
#include <orvane/app/runtime_state.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include <orvane/core/accuracy.hpp>
#include <orvane/core/stt.hpp>
#include <orvane/core/unicode.hpp>

#include "commands/models_cmd_detail.hpp"

namespace orvane_app_lib::models_cmd {

namespace models = orvane_core::models;
namespace i18n = orvane_core::i18n;
namespace language = orvane_core::language;
using models::Integrity;

// ---- records ----

namespace {

// An unset string becomes JSON null, not an empty string.
Dom opt(const std::optional<std::string>& v) { return v ? Dom(*v) : Dom(nullptr); }

// Copies the strings into a JSON array in order. An empty vector gives [].
Dom strings(const std::vector<std::string>& v) {
  Dom a = Dom::array();
  for (const auto& s : v) a.push_back(s);
  return a;
}

}  // namespace

// accuracy and next_step hold one entry per language in the pair, in the same order as that pair.
Dom CatalogModel::to_json() const {
  Dom d = Dom::object();
  d["id"] = id;
  d["file"] = file;
  d["bytes"] = bytes;
  d["class"] = stt_class;
  d["multilingual"] = multilingual;
  d["integrity"] = integrity;
  d["selected"] = selected;
  d["accuracy"] = strings(accuracy);
  d["next_step"] = strings(next_step);
  d["fit"] = fit;
  d["fit_reason"] = fit_reason;
  d["own_pick"] = own_pick;
  d["bundled"] = bundled;
  return d;
}

Dom RecommendedView::to_json() const {
  Dom d = Dom::object();
  d["id"] = id;
  d["file"] = file;
  d["bytes"] = bytes;
  d["reason"] = reason;
  d["quality"] = quality;
  d["present"] = present;
  return d;
}

Dom PairAdvice::to_json() const {
  Dom d = Dom::object();
  d["fix"] = fix;
  d["message"] = message;
  d["action"] = opt(action);
  d["select_first"] = opt(select_first);
  d["serving"] = opt(serving);
  d["languages"] = strings(languages);
  d["recommended"] = recommended.to_json();
  return d;
}

Dom InstalledView::to_json() const {
  Dom d = Dom::object();
  d["id"] = id;
  d["file"] = file;
  d["bytes"] = bytes;
  d["integrity"] = integrity;
  return d;
}

Dom HardwareView::to_json() const {
  Dom d = Dom::object();
  d["total_ram_mb"] = total_ram_mb;
  d["logical_cores"] = logical_cores;
  d["cpu_class"] = cpu_class;
  d["cpu_measured"] = cpu_measured;
  d["cpu_measuring"] = cpu_measuring;
  d["gpu_backend"] = opt(gpu_backend);
  d["gpu_observed"] = gpu_observed;
  return d;
}

Dom ModelStatus::to_json() const {
  Dom d = Dom::object();
  d["has_stt_model"] = has_stt_model;
  Dom rows = Dom::array();
  for (const auto& r : installed) rows.push_back(r.to_json());
  d["installed"] = std::move(rows);
  d["recommended"] = recommended.to_json();
  d["hardware"] = hardware.to_json();
  d["models_dir"] = models_dir;
  return d;
}

Dom VerifyResult::to_json() const {
  Dom d = Dom::object();
  d["id"] = id;
  d["integrity"] = integrity;
  return d;
}

Dom DownloadProgress::to_json() const {
  Dom d = Dom::object();
  d["id"] = id;
  d["downloaded"] = downloaded;
  // Unknown total or percent become null, not zero, so the page can tell "not known" from 0.
  d["total"] = total ? Dom(*total) : Dom(nullptr);
  d["percent"] = percent ? Dom(*percent) : Dom(nullptr);
  return d;
}

Dom DownloadDone::to_json() const {
  Dom d = Dom::object();
  d["id"] = id;
  d["ok"] = ok;
  d["error"] = opt(error);
  d["selectable"] = selectable;
  return d;
}

// ---- shared details ----

namespace detail {

// Only the last path component is kept, then sanitized. It is compared against catalog file names.
std::string name_text(const fs::path& p) { return orvane_core::unicode::sanitize(p.filename().string()); }

std::string path_text(const fs::path& p) { return orvane_core::unicode::sanitize(p.string()); }

// Turns the load error into its display text. The second member of the loaded pair is discarded.
std::expected<Settings, std::string> load_settings(const fs::path& data_dir) {
  auto loaded = Settings::load_or_init(data_dir);
  if (!loaded) return std::unexpected(loaded.error().display());
  return std::move(loaded->first);
}

// Unknown ids fail with a message naming the id. On success, the pointer refers to a catalog row
// and is never null.
std::expected<const ModelEntry*, std::string> lookup(std::string_view id) {
  const ModelEntry* row = models::find(id);
  if (row == nullptr) return std::unexpected(fmt::format("unknown model id: {}", id));
  return row;
}

// One process-wide mutex, created on first use, held by remove_model across the load, edit and
// save of the installed manifest.
std::mutex& manifest_lock() {
  static std::mutex m;
  return m;
}

// The primary language first, then the secondary if set, so the result has one or two entries.
std::vector<Language> pair_of(const Settings& s) {
  std::vector<Language> pair{s.primary_language};
  if (s.secondary_language) pair.push_back(*s.secondary_language);
  return pair;
}

}  // namespace detail

using namespace detail;

// ---- helpers ----

namespace {

// Matches the English name exactly, including letter case. A known but unselectable language gets
// its own message, separate from an unknown name.
std::expected<Language, std::string> read_language(std::string_view text) {
  for (Language l : language::kAll) {
    if (language::english_name(l) != text) continue;
    if (!language::is_selectable(l))
      return std::unexpected(fmt::format("{} is not a language Orvane offers", text));
    return l;
  }
  return std::unexpected(fmt::format("unknown language: {}", text));
}

// Class 0 and any value above 3 read as "not yet measured".
std::string_view cpu_class_word(std::uint8_t c) {
  switch (c) {
    case 1: return "slow";
    case 2: return "mid";
    case 3: return "fast";
    default: return "not yet measured";
  }
}

bool contains_id(std::span<const ModelEntry* const> rows, std::string_view id) {
  return std::any_of(rows.begin(), rows.end(), [&](const ModelEntry* r) { return r->id == id; });
}

bool is_english_only(const ModelEntry& row) { return row.lang == LanguageNeed::EnglishOnly; }

}  // namespace

std::expected<Settings, std::string> settings_with_pair(Settings s, std::optional<std::string_view> primary,
                                                        std::optional<std::string_view> secondary) {
  // Without a primary, the saved pair stays, and any secondary given is ignored.
  if (!primary) return s;
  auto first = read_language(*primary);
  if (!first) return std::unexpected(first.error());
  std::optional<Language> second;
  // An empty secondary clears the second slot, and so does an absent one.
  if (secondary && !secondary->empty()) {
    auto l = read_language(*secondary);
    if (!l) return std::unexpected(l.error());
    // The same language in both slots is refused rather than collapsed into one.
    if (*l == *first)
      return std::unexpected(fmt::format("{} cannot be in both slots", language::english_name(*l)));
    second = *l;
  }
  s.primary_language = *first;
  s.secondary_language = second;
  return s;
}

// With the default strings, {"a","b","c"} gives "a, b and c" and {"a","b"} gives "a and b". One
// name returns unchanged and none returns empty.
std::string and_list(std::span<const std::string> names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names.front();
  const std::string sep = i18n::tr("list.separator", ", ");
  std::string init = names.front();
  for (std::size_t i = 1; i + 1 < names.size(); ++i) init += sep + names[i];
  return i18n::trf("list.and", "{init} and {last}", {{"init", init}, {"last", names.back()}});
}

std::string size_text(std::uint64_t bytes) {
  // 1,499,999 bytes gives 1 MB and 1,500,000 gives 2 MB. At the top of this range, 999,999,999
  // gives 1000 MB. Above it, 1,500,000,000 gives "1.50 GB".
  if (bytes <= 999'999'999) {
    // Integer rounding, halves up (sizes are never negative).
    return fmt::format("{} MB", (bytes + 500'000) / 1'000'000);
  }
  return fmt::format("{:.2f} GB", static_cast<double>(bytes) / 1e9);
}

std::string machine_word(std::string_view platform) {
  // Any platform word other than "mac" gets the Linux word.
  return platform == "mac" ? i18n::tr("machine.mac", "Mac") : i18n::tr("machine.linux", "computer");
}

i18n::Pairs pair_fix_words(std::span<const Language> pair, const ModelEntry& recommended,
                           std::string_view platform) {
  std::vector<std::string> names;
  // English is left out of {langs}, so the message names only the languages that need a
  // multilingual model.
  for (Language l : pair)
    if (l != Language::English) names.push_back(language::ui_name(l));
  return {{"langs", and_list(names)},
          {"machine", machine_word(platform)},
          {"rec_file", std::string(recommended.file)},
          {"size", size_text(recommended.bytes)}};
}

RecommendedView recommended_view(const fs::path& models_dir, const models::Recommendation& rec,
                                 const ModelEntry& row) {
  // present uses the quick check, passing false to verify, and is true only for Integrity::Ok.
  return RecommendedView{std::string(row.id),
                         std::string(row.file),
                         row.bytes,
                         models::say(rec.reason),
                         models::say(models::label(rec.quality)),
                         models::verify(models_dir, row, false) == Integrity::Ok};
}

std::optional<std::string> removal_refused(const Settings& s, const ModelEntry& row,
                                           std::span<const std::string> listed,
                                           std::span<const ModelEntry* const> order) {
  // With a pinned model, only removing that exact file is refused. Other files may go freely, even
  // the last one.
  if (s.model) {
    if (*s.model == row.file)
      return fmt::format("{} is the model Orvane is set to use. Choose a different one first", row.file);
    return std::nullopt;
  }
  // Checks the folder listing. With without_row set, it pretends the row's file is already gone.
  auto listed_has = [&](std::string_view name, bool without_row) {
    if (without_row && name == row.file) return false;
    return std::find(listed.begin(), listed.end(), name) != listed.end();
  };
  bool any_now = false, any_after = false;
  for (const ModelEntry* e : order) {
    any_now = any_now || listed_has(e->file, false);
    any_after = any_after || listed_has(e->file, true);
  }
  // On Auto, removal is refused only when some model in the resolution order is present now and
  // none would be after. With order [A, B] and only A on disk, removing A is refused. If B is also
  // there, it is allowed.
  if (any_now && !any_after)
    return fmt::format(
        "{} is the only model Orvane can still use on Auto. Download another one first, or dictation would stop "
        "working with nothing on screen to say why",
        row.file);
  return std::nullopt;
}

// ---- the model list ----

namespace {

// The inputs shared by every row's fit: the file the runtime resolves, Auto's ladder, the language
// need, the RAM budget for speech and whether a GPU is present.
struct FitInputs {
  std::optional<std::string> runtime_file;
  std::vector<const ModelEntry*> ladder;
  LanguageNeed need = LanguageNeed::EnglishOnly;
  std::uint32_t budget = 0;
  bool gpu = false;
};

// The first matching rule wins, in this order: the resolved file, the ladder, wrong language, too
// big, needs a GPU. Any row left after these is "slow-here".
std::pair<std::string, std::string> fit_of(const ModelEntry& row, const FitInputs& in) {
  if (in.runtime_file && *in.runtime_file == row.file)
    return {"auto", "Auto is loading this one on this machine"};
  if (contains_id(in.ladder, row.id))
    return {"ladder", "Auto would use this if the model above it were not installed"};
  if (is_english_only(row) && in.need == LanguageNeed::Multilingual)
    return {"wrong-language",
            "English-only. It cannot produce the other language you dictate in: not badly, at all"};
  if (row.ram_mb > in.budget)
    return {"too-big", "needs more memory than this machine can give a speech model"};
  if (row.stt_class == models::SttClass::LargeTurbo && !in.gpu)
    return {
        "needs-gpu",
        "the largest model runs on graphics hardware; on this processor it would take longer than the sentence "
        "is worth"};
  return {"slow-here", "usable, but slower here than the model Auto picked, for accuracy you may not need"};
}

}  // namespace

// primary and secondary override the saved pair only for this listing. Nothing is saved.
std::expected<std::vector<CatalogModel>, std::string> list_models(const Context& ctx,
                                                                  std::optional<std::string> primary,
                                                                  std::optional<std::string> secondary) {
  const fs::path folder = ctx.models_dir();
  auto saved = load_settings(ctx.data_dir);
  if (!saved) return std::unexpected(saved.error());
  auto s = settings_with_pair(std::move(*saved), primary, secondary);
  if (!s) return std::unexpected(s.error());

  const std::vector<Language> pair = pair_of(*s);
  const HardwareProfile profile = ctx.profile(*s);
  std::vector<const ModelEntry*> starters;
  if (ctx.starter_dir) starters = models::bundled_stt(*ctx.starter_dir);

  FitInputs in;
  in.need = s->stt_language_need();
  in.ladder = models::auto_order(profile, in.need);
  if (auto p = ctx.resolve_model(*s, ctx.data_dir)) in.runtime_file = name_text(*p);
  in.budget = models::ram_available_for_stt(profile);
  in.gpu = profile.gpu;
  const std::vector<const ModelEntry*> own = ctx.resolution_order(profile, in.need);

  std::vector<CatalogModel> rows;
  for (const ModelEntry& row : models::CATALOG) {
    // Catalog rows without a speech class, such as LLM entries, are left out of the list.
    if (!row.stt_class) continue;
    CatalogModel m;
    m.id = row.id;
    m.file = row.file;
    m.bytes = row.bytes;
    m.stt_class = models::to_string(*row.stt_class);
    m.multilingual = !is_english_only(row);
    m.integrity = models::to_string(models::verify(folder, row, false));
    m.selected = s->model && *s->model == row.file;
    // An English-only model still gets an accuracy line for English. For every other language it
    // gets a refusal line, so the arrays keep one entry per language.
    for (Language l : pair) {
      if (l == Language::English || m.multilingual) {
        m.accuracy.push_back(orvane_core::accuracy::expected(l, *row.stt_class).label(l));
        m.next_step.push_back(
            orvane_core::accuracy::upgrade_from(l, *row.stt_class, profile).label(l, *row.stt_class));
      } else {
        const auto name = language::english_name(l);
        m.accuracy.push_back(
            fmt::format("{}: this model cannot type it at all, because it is English-only.", name));
        m.next_step.push_back(fmt::format("{}: choose a model marked All languages.", name));
      }
    }
    std::tie(m.fit, m.fit_reason) = fit_of(row, in);
    m.own_pick = contains_id(own, row.id);
    m.bundled = contains_id(starters, row.id);
    rows.push_back(std::move(m));
  }
  return rows;
}

// ---- the pair advice ----

std::expected<PairAdvice, std::string> get_pair_advice(const Context& ctx, std::optional<std::string> primary,
                                                       std::optional<std::string> secondary) {
  auto saved = load_settings(ctx.data_dir);
  if (!saved) return std::unexpected(saved.error());
  auto s = settings_with_pair(std::move(*saved), primary, secondary);
  if (!s) return std::unexpected(s.error());

  const HardwareProfile profile = ctx.profile(*s);
  const std::vector<Language> pair = pair_of(*s);
  const bool needs_multi = s->needs_multilingual_stt();
  const LanguageNeed need = needs_multi ? LanguageNeed::Multilingual : LanguageNeed::EnglishOnly;
  // The number of non-English languages in the pair, from 0 to 2, picks both the message and the
  // plural form.
  const std::uint64_t others = static_cast<std::uint64_t>(
      std::count_if(pair.begin(), pair.end(), [](Language l) { return l != Language::English; }));

  // The model that would serve the pair on the next start.
  Settings copy = *s;
  bool pin_cleared = false;
  // A pin on this English-only file is cleared, in a copy only, so the lookup shows what Auto
  // would serve. The saved settings stay as they are.
  if (needs_multi && copy.model == "ggml-base.en.bin") {
    copy.model.reset();
    pin_cleared = true;
  }
  std::optional<fs::path> found = ctx.resolve_model_for(copy, ctx.data_dir, profile, need);
  // When nothing resolves, a bundled starter model for the need is used as the fallback.
  if (!found && ctx.starter_dir) {
    if (const ModelEntry* st = models::starter(*ctx.starter_dir, need)) found = *ctx.starter_dir / st->file;
  }
  std::optional<std::string> serving;
  if (found) serving = name_text(*found);
  // Even when this English file resolves, it cannot serve a multilingual pair, so it does not
  // count as serving.
  if (needs_multi && serving == "ggml-base.en.bin") serving.reset();

  std::optional<std::string> select_first;
  // When the pin was cleared, the page gets the serving file's catalog id, so it can select that
  // model before restarting.
  if (pin_cleared && serving) {
    for (const ModelEntry& row : models::CATALOG)
      if (row.file == *serving) {
        select_first = std::string(row.id);
        break;
      }
  }

  const Loaded now = ctx.loaded();
  std::optional<std::string> loaded_name = now.engine_up ? now.model_name : std::nullopt;

  std::string fix;
  // Engine down: "fine" if something would serve, otherwise "download". Engine up and either
  // English-only or already multilingual: "fine". Otherwise "restart" if something would serve,
  // otherwise "download".
  if (!now.engine_up)
    fix = serving ? "fine" : "download";
  else if (!needs_multi || now.multilingual)
    fix = "fine";
  else
    fix = serving ? "restart" : "download";

  const auto rec = models::recommend(profile, need);
  const ModelEntry* rec_row = models::find(rec.id);
  if (rec_row == nullptr) return std::unexpected("recommended model missing from the catalog");
  i18n::Pairs words = pair_fix_words(pair, *rec_row, ctx.platform);

  PairAdvice a;
  a.fix = fix;
  if (fix == "restart") {
    words.emplace_back(
        "loaded", loaded_name ? *loaded_name : i18n::tr("pair.an_english_model", "an English-only model"));
    // serving is always set here, because "restart" is chosen only when serving is set.
    words.emplace_back("serving", *serving);
    a.message =
        i18n::trf("pair.restart",
                  "Orvane is still using {loaded}, which is English-only, so the hotkey refuses {langs} for "
                  "now. {serving} is on this {machine} and serves {langs}. Restart Orvane to start using it.",
                  words);
    a.action = i18n::tr("pair.restart_button", "Restart Orvane now");
    a.select_first = select_first;
  } else if (fix == "download") {
    // No non-English language means the pair is English only, so the missing piece is any model at
    // all.
    if (others == 0) {
      a.message =
          i18n::trf("pair.download_none",
                    "No speech model is on this {machine} yet, so the hotkey cannot dictate. Download "
                    "{rec_file} below. When it finishes, Orvane starts using it.",
                    words);
    } else if (!loaded_name) {
      a.message = i18n::trn("pair.download_multilingual", others,
                            "{langs} needs a multilingual model, and none is on this {machine} yet. Download "
                            "{rec_file} below. When it finishes, Orvane starts using it.",
                            "{langs} need a multilingual model, and none is on this {machine} yet. Download "
                            "{rec_file} below. When it finishes, Orvane starts using it.",
                            words);
    } else {
      words.emplace_back("model", *loaded_name);
      a.message =
          i18n::trf("pair.download_english_only",
                    "{model} is English-only, so it cannot type {langs}. Until a multilingual model is on "
                    "this {machine}, the hotkey refuses {langs} and English keeps working. Download "
                    "{rec_file} below. When it finishes, a Restart button appears here, and restarting "
                    "switches Orvane to it.",
                    words);
    }
    a.action = i18n::trf("pair.download_button", "Download {rec_file} ({size})", words);
  }
  // For "fine" there is no message or action, but serving, the languages and the recommendation
  // are still filled in.
  a.serving = serving;
  for (Language l : pair) a.languages.emplace_back(language::english_name(l));
  a.recommended = recommended_view(ctx.models_dir(), rec, *rec_row);
  return a;
}

// ---- status, selection, removal, verification ----

std::expected<ModelStatus, std::string> get_model_status(const Context& ctx) {
  const fs::path folder = ctx.models_dir();
  auto s = load_settings(ctx.data_dir);
  if (!s) return std::unexpected(s.error());
  const HardwareProfile profile = ctx.profile(*s);
  const auto rec = models::recommend(profile, s->stt_language_need());
  const ModelEntry* rec_row = models::find(rec.id);
  if (rec_row == nullptr) return std::unexpected("recommended model missing from the catalog");

  ModelStatus st;
  // Rows come from the installed manifest, not from a folder scan. An id that is missing from the
  // catalog reports "Unknown" integrity.
  for (const auto& [id, row] : models::Installed::load(folder).models) {
    const ModelEntry* entry = models::find(id);
    st.installed.push_back({row.id, row.file, row.bytes,
                            entry ? std::string(models::to_string(models::verify(folder, *entry, false)))
                                  : std::string("Unknown")});
  }
  // A model counts if the runtime has one loaded by name or one resolves from the saved settings.
  st.has_stt_model = ctx.loaded().model_name.has_value() || ctx.resolve_model(*s, ctx.data_dir).has_value();
  st.recommended = recommended_view(folder, rec, *rec_row);

  HardwareView& hw = st.hardware;
  hw.total_ram_mb = profile.ram_mb;
  hw.logical_cores = profile.logical_cores;
  hw.cpu_class = cpu_class_word(profile.cpu_class);
  hw.cpu_measured = s->cpu_benchmark_ms.has_value();
  hw.cpu_measuring =
      orvane_app_lib::runtime_state::PHASE.load() == orvane_app_lib::runtime_state::Phase::measuring;
  const auto gpu = orvane_core::stt::gpu_status();
  using Kind = orvane_core::stt::GpuStatus::Kind;
  // A definite probe result wins. When the probe is unknown, the saved backend is shown, and it
  // counts as observed only if one is saved.
  if (gpu.kind == Kind::Backend) {
    hw.gpu_backend = gpu.backend;
    hw.gpu_observed = true;
  } else if (gpu.kind == Kind::NoGpu) {
    hw.gpu_observed = true;
  } else {
    hw.gpu_backend = s->gpu_backend;
    hw.gpu_observed = s->gpu_backend.has_value();
  }
  st.models_dir = path_text(folder);
  return st;
}

std::expected<Dom, std::string> select_model(const Context& ctx, std::string_view id) {
  auto row = lookup(id);
  if (!row) return std::unexpected(row.error());
  // Only a model that passes the quick check can be pinned. A partial download is refused here.
  if (models::verify(ctx.models_dir(), **row, false) != Integrity::Ok)
    return std::unexpected(
        fmt::format("{} is not fully downloaded yet. Download it before selecting it", (*row)->file));
  auto s = load_settings(ctx.data_dir);
  if (!s) return std::unexpected(s.error());
  s->model = std::string((*row)->file);
  // The result of saving and signalling is returned, and the installed notice is sent before that
  // result is checked.
  auto saved = ctx.persist_and_signal(std::move(*s));
  ctx.notify_model_installed();
  return saved;
}

std::expected<Dom, std::string> use_auto_model(const Context& ctx) {
  auto s = load_settings(ctx.data_dir);
  if (!s) return std::unexpected(s.error());
  // Clearing the pin returns model choice to Auto.
  s->model.reset();
  return ctx.persist_and_signal(std::move(*s));
}

namespace {

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // Iteration stops at the first error, so a missing folder gives an empty list. Names that are
  // not valid UTF-8 are skipped.
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (orvane_core::unicode::is_valid_utf8(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::expected<void, std::string> remove_model(const Context& ctx, std::string_view id) {
  auto row = lookup(id);
  if (!row) return std::unexpected(row.error());
  const ModelEntry& entry = **row;
  auto s = load_settings(ctx.data_dir);
  if (!s) return std::unexpected(s.error());
  const fs::path folder = ctx.models_dir();
  const std::vector<std::string> names = folder_names(folder);
  const HardwareProfile profile = ctx.profile(*s);
  const auto order = ctx.resolution_order(profile, s->stt_language_need());
  // Refused before anything is deleted, so a refusal leaves both the file and the manifest
  // untouched.
  if (auto refused = removal_refused(*s, entry, names, order)) return std::unexpected(*refused);

  const fs::path file = folder / entry.file;
  std::error_code ec;
  // A file that is already missing is not an error. The manifest entry is still removed below.
  if (fs::is_regular_file(file, ec)) {
    // A false result with no error code means nothing was deleted, and that is allowed.
    if (!fs::remove(file, ec) && ec)
      return std::unexpected(fmt::format("could not delete {}: {}", entry.file, ec.message()));
  }
  // The lock covers loading, editing and saving, so manifest changes made under this lock do not
  // overwrite each other.
  std::lock_guard lock(manifest_lock());
  auto manifest = models::Installed::load(folder);
  // Erasing an id that is not present leaves the manifest as it was.
  manifest.models.erase(std::string(entry.id));
  if (auto saved = manifest.save(folder); !saved) return std::unexpected(saved.error().display());
  return {};
}

std::expected<VerifyResult, std::string> verify_model(const Context& ctx, std::string_view id) {
  auto row = lookup(id);
  if (!row) return std::unexpected(row.error());
  // This is the one call to verify in this file that passes true. The result is reported under the
  // requested id.
  return VerifyResult{std::string(id),
                      std::string(models::to_string(models::verify(ctx.models_dir(), **row, true)))};
}

}  // namespace orvane_app_lib::models_cmd
