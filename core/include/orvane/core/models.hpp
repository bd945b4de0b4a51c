#pragma once
// The fixed catalog of model files, the state of a model file in a folder,
// the starter choice, and the manifest of downloaded models. Synchronous,
// any thread, nothing cached between calls.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/core/core_error.hpp>
#include <orvane/core/language_need.hpp>

namespace orvane_core::models {

// Size class of a speech model, smallest first.
enum class SttClass { Tiny, Base, Small, Medium, LargeTurbo };

// State of one model file in a folder.
enum class Integrity { Ok, Missing, Partial, ChecksumMismatch };

// One catalog row; every row lives for the whole process.
struct ModelEntry {
  std::string_view id;
  std::string_view file;
  std::string_view sha256;  // 64 lower-case hex digits
  std::string_view repo;    // repository path on the model hub
  std::uint64_t bytes = 0;
  std::uint32_t ram_mb = 0;
  std::optional<SttClass> stt_class;  // speech models only
  std::optional<LanguageNeed> lang;   // speech models only
  bool is_llm = false;

  // The download URLs in the order they are tried: exactly one HTTPS URL,
  // "{hub}/{repo}/resolve/main/{file}".
  std::vector<std::string> sources() const;
};

// Nine speech models, then the two cleanup language models. The order matters.
extern const std::array<ModelEntry, 11> CATALOG;

// The variant name ("Tiny" ... "LargeTurbo").
std::string_view to_string(SttClass c);
// The variant name ("Ok", "Missing", "Partial", "ChecksumMismatch").
std::string_view to_string(Integrity i);

// The row with exactly this id (case-sensitive), or nullptr.
const ModelEntry* find(std::string_view id);

// The state of the row's file in `folder`. Shallow reads metadata only; deep
// also compares the SHA-256 of the whole file. Never fails: an absent or
// unreadable file is Missing.
Integrity verify(const std::filesystem::path& folder, const ModelEntry& row, bool deep);

// The speech rows, in catalog order, whose file in `folder` has its full size.
std::vector<const ModelEntry*> bundled_stt(const std::filesystem::path& folder);

// The speech model to start with from `folder`: for Multilingual the largest
// multilingual file present; for EnglishOnly the largest English-only one,
// else the largest multilingual one. Ties go to the later row; nullptr when none.
const ModelEntry* starter(const std::filesystem::path& folder, LanguageNeed need);

// One manifest row, copied from the catalog when the model was recorded.
struct InstalledModel {
  std::string id;
  std::string file;
  std::string sha256;
  std::uint64_t bytes = 0;
  bool operator==(const InstalledModel&) const = default;
};

// The manifest "installed.json" of a models folder: what was downloaded (not
// whether it is still intact; ask `verify`).
struct Installed {
  std::map<std::string, InstalledModel> models;  // by id, byte-wise order

  // The manifest of `models_folder`; a missing, unreadable or malformed file
  // gives an empty manifest. Never fails.
  static Installed load(const std::filesystem::path& models_folder);
  // Adds or replaces the row's entry, in memory only.
  void record(const ModelEntry& row);
  // Creates the folder as needed and rewrites the manifest whole (atomically).
  // Errors: CoreError::stt("models dir: {}" / "manifest write: {}").
  std::expected<void, CoreError> save(const std::filesystem::path& models_folder) const;
};

}  // namespace orvane_core::models
