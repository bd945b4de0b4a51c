#pragma once
// The page commands of the model card: the model list, the pair advice, the
// model status, downloads, selection, removal and verification. Every body
// works from the files on disk and what the host tells it (`Context`); none
// keeps state between calls. Synchronous unless said otherwise.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/app/shell/scripts.hpp>
#include <orvane/core/download.hpp>
#include <orvane/core/i18n.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/language.hpp>
#include <orvane/core/models.hpp>
#include <orvane/core/recommend.hpp>
#include <orvane/core/settings.hpp>

namespace orvane_app_lib::models_cmd {

namespace fs = std::filesystem;
using orvane_core::Language;
using orvane_core::json::Dom;
using orvane_core::models::HardwareProfile;
using orvane_core::models::LanguageNeed;
using orvane_core::models::ModelEntry;
using orvane_core::settings::Settings;

// Sends one event to every page; a failure to send is the sink's to swallow.
using EventSink = std::function<void(std::string_view event, Dom payload)>;

// What the runtime thread has published about the engine it runs.
struct Loaded {
  bool engine_up = false;                 // LOADED is set (a broken lock counts as not set)
  std::optional<std::string> model_name;  // MODEL_NAME
  bool multilingual = false;              // STT_MULTILINGUAL
};

// What the model, sample and pair commands take from the rest of the
// application. The dispatcher fills it from the platform and the runtime
// (data directory, starter folder, machine profile, model resolution, runtime
// state, the save path, the event channel); tests fill it over temp folders.
// Every hook must be set, except `fetch` and `clock`, which default to the
// real download and the monotonic clock.
struct Context {
  fs::path data_dir;
  // The desktop the pages run on ("mac", "linux"), for the words that name the machine.
  std::string platform{shell::page_platform};
  std::optional<fs::path> starter_dir;  // samples_cmd::bundled_dir()

  std::function<HardwareProfile(const Settings&)> profile;
  std::function<std::optional<fs::path>(const Settings&, const fs::path& data_dir)> resolve_model;
  std::function<std::optional<fs::path>(const Settings&, const fs::path& data_dir, const HardwareProfile&,
                                        LanguageNeed)>
      resolve_model_for;
  std::function<std::vector<const ModelEntry*>(const HardwareProfile&, LanguageNeed)> resolution_order;

  std::function<Loaded()> loaded;
  // Wakes a runtime thread that waits for its first speech model.
  std::function<void()> notify_model_installed;
  // The settings save path: a SaveOutcome as JSON, or the error text. May ask the user.
  std::function<std::expected<Dom, std::string>(Settings)> persist_and_signal;
  EventSink events;

  // Downloads one catalog row into a folder (default: orvane_core::download::fetch).
  std::function<std::expected<fs::path, orvane_core::download::DownloadError>(
      const fs::path& folder, const ModelEntry& row, const orvane_core::download::ProgressFn&)>
      fetch;
  std::function<std::chrono::steady_clock::time_point()> clock;

  // "{data_dir}/models".
  fs::path models_dir() const { return data_dir / "models"; }
};

// ---- records (to_json: snake_case keys in declaration order) ----

struct CatalogModel {
  std::string id;
  std::string file;
  std::uint64_t bytes = 0;
  std::string stt_class;  // key "class"
  bool multilingual = false;
  std::string integrity;
  bool selected = false;
  std::vector<std::string> accuracy;
  std::vector<std::string> next_step;
  std::string fit;
  std::string fit_reason;
  bool own_pick = false;
  bool bundled = false;
  Dom to_json() const;
};

struct RecommendedView {
  std::string id;
  std::string file;
  std::uint64_t bytes = 0;
  std::string reason;
  std::string quality;
  bool present = false;
  Dom to_json() const;
};

struct PairAdvice {
  std::string fix;  // "fine", "restart" or "download"
  std::string message;
  std::optional<std::string> action;
  std::optional<std::string> select_first;
  std::optional<std::string> serving;
  std::vector<std::string> languages;
  RecommendedView recommended;
  Dom to_json() const;
};

struct InstalledView {
  std::string id;
  std::string file;
  std::uint64_t bytes = 0;
  std::string integrity;  // an Integrity word, or "Unknown"
  Dom to_json() const;
};

struct HardwareView {
  std::uint32_t total_ram_mb = 0;
  std::uint32_t logical_cores = 0;
  std::string cpu_class;
  bool cpu_measured = false;
  bool cpu_measuring = false;  // the first start is timing the CPU right now
  std::optional<std::string> gpu_backend;
  bool gpu_observed = false;
  Dom to_json() const;
};

struct ModelStatus {
  bool has_stt_model = false;
  std::vector<InstalledView> installed;
  RecommendedView recommended;
  HardwareView hardware;
  std::string models_dir;
  Dom to_json() const;
};

struct VerifyResult {
  std::string id;
  std::string integrity;
  Dom to_json() const;
};

// Payload of "model-download-progress".
struct DownloadProgress {
  std::string id;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::optional<float> percent;
  Dom to_json() const;
};

// Payload of "model-download-done".
struct DownloadDone {
  std::string id;
  bool ok = false;
  std::optional<std::string> error;
  bool selectable = false;
  Dom to_json() const;
};

// ---- helpers ----

// A copy of `s` with the pair on screen applied; nothing else changes. An
// absent primary leaves the saved pair. Errors: "unknown language: {}",
// "{} is not a language Orvane offers", "{} cannot be in both slots".
std::expected<Settings, std::string> settings_with_pair(Settings s, std::optional<std::string_view> primary,
                                                        std::optional<std::string_view> secondary);

// "A", "A and B", "A, B and C" through "list.separator" and "list.and".
std::string and_list(std::span<const std::string> names);

// "148 MB" up to 999,999,999 bytes, else "1.28 GB".
std::string size_text(std::uint64_t bytes);

// The word for this machine in the active interface language: "Mac" on "mac", else "computer".
std::string machine_word(std::string_view platform);
// The named values of every pair message: langs, machine (for `platform`), rec_file, size.
orvane_core::i18n::Pairs pair_fix_words(std::span<const Language> pair, const ModelEntry& recommended,
                                        std::string_view platform);

// The recommended row as the pages see it; `present` by a quick check in `models_dir`.
RecommendedView recommended_view(const fs::path& models_dir, const orvane_core::models::Recommendation& rec,
                                 const ModelEntry& row);

// Why removing `row` must be refused, or none. `listed` holds the names in the
// models folder; `order` is the runtime's resolution order for this machine.
std::optional<std::string> removal_refused(const Settings& s, const ModelEntry& row,
                                           std::span<const std::string> listed,
                                           std::span<const ModelEntry* const> order);

// ---- command bodies ----

// One row per catalog speech model for the pair on screen; or the settings'
// or the pair's error text.
std::expected<std::vector<CatalogModel>, std::string> list_models(const Context& ctx,
                                                                  std::optional<std::string> primary,
                                                                  std::optional<std::string> secondary);

// Whether the pair on screen can be dictated now, and the one fix if not.
std::expected<PairAdvice, std::string> get_pair_advice(const Context& ctx, std::optional<std::string> primary,
                                                       std::optional<std::string> secondary);

// What is installed, what is recommended, what the machine is.
std::expected<ModelStatus, std::string> get_model_status(const Context& ctx);

// Starts the download of `id` on a thread of its own and returns at once;
// progress and the end arrive as events. Errors: "unknown model id: {}", and
// "{} is already downloading" while a download of the same model runs.
std::expected<void, std::string> download_model(const Context& ctx, std::string_view id,
                                                std::optional<bool> select);

// The body of a download thread, run on the caller's thread: fetch with
// progress events at most every 100 ms, then the manifest, the wake-up and
// exactly one "model-download-done".
void run_download(const Context& ctx, const ModelEntry& row, bool select);

// Pins a complete model through the save path and wakes a waiting runtime thread.
std::expected<Dom, std::string> select_model(const Context& ctx, std::string_view id);

// Returns to the automatic choice through the save path.
std::expected<Dom, std::string> use_auto_model(const Context& ctx);

// Deletes a model file and its manifest row unless that would leave dictation
// without a model. The partial download file stays.
std::expected<void, std::string> remove_model(const Context& ctx, std::string_view id);

// The full checksum check of one model (reads the whole file; not for the main thread).
std::expected<VerifyResult, std::string> verify_model(const Context& ctx, std::string_view id);

}  // namespace orvane_app_lib::models_cmd
