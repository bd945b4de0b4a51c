/*
 * Lists the downloadable models: nine speech models and two language models. Each entry has a file
 * name, a SHA-256 checksum, a repository and an exact byte size. `find` looks entries up by id,
 * and `verify` checks a file on disk by size and optionally by hash. `bundled_stt` and `starter`
 * build on `verify` to choose among the speech models already present. The `installed.json`
 * manifest is read strictly, and any duplicate key or malformed row discards it entirely. It is
 * written back whole from `Installed::models`.
 */
#include <orvane/core/models.hpp>

#include <orvane/core/download.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/json.hpp>

#include <fmt/format.h>
#include <sys/stat.h>

#include <system_error>

#ifndef ORVANE_MODEL_HUB_URL
#error "ORVANE_MODEL_HUB_URL must be set by the build"
#endif
#ifndef ORVANE_SPEECH_REPO
#error "ORVANE_SPEECH_REPO must be set by the build"
#endif

namespace orvane_core::models {
namespace {

constexpr std::string_view kHub = ORVANE_MODEL_HUB_URL;
constexpr std::string_view kSpeech = ORVANE_SPEECH_REPO;
// The build fails unless the configured hub address uses HTTPS.
static_assert(kHub.starts_with("https://"), "the model hub must be reached over HTTPS");

using enum SttClass;
constexpr auto kEn = LanguageNeed::EnglishOnly;
constexpr auto kMulti = LanguageNeed::Multilingual;

}  // namespace

extern const std::array<ModelEntry, 11> CATALOG{{
    {"whisper-base-en", "ggml-base.en.bin",
     "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002", kSpeech, 147964211, 541, Base, kEn,
     false},
    {"whisper-tiny", "ggml-tiny.bin", "be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21",
     kSpeech, 77691713, 474, Tiny, kMulti, false},
    {"whisper-tiny-q5", "ggml-tiny-q5_1.bin",
     "818710568da3ca15689e31a743197b520007872ff9576237bda97bd1b469c3d7", kSpeech, 32152673, 431, Tiny, kMulti,
     false},
    {"whisper-base", "ggml-base.bin", "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe",
     kSpeech, 147951465, 541, Base, kMulti, false},
    {"whisper-base-q5", "ggml-base-q5_1.bin",
     "422f1ae452ade6f30a004d7e5c6a43195e4433bc370bf23fac9cc591f01a8898", kSpeech, 59707625, 457, Base, kMulti,
     false},
    {"whisper-small", "ggml-small.bin", "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b",
     kSpeech, 487601967, 1115, Small, kMulti, false},
    {"whisper-small-q5", "ggml-small-q5_1.bin",
     "ae85e4a935d7a567bd102fe55afc16bb595bdb618e11b2fc7591bc08120411bb", kSpeech, 190085487, 831, Small,
     kMulti, false},
    {"whisper-medium-q5", "ggml-medium-q5_0.bin",
     "19fea4b380c3a618ec4723c3eef2eb785ffba0d0538cf43f8f235e7b3b34220f", kSpeech, 539212467, 1192, Medium,
     kMulti, false},
    {"whisper-large-v3-turbo-q5", "ggml-large-v3-turbo-q5_0.bin",
     "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2", kSpeech, 574041195, 1800, LargeTurbo,
     kMulti, false},
    {"qwen3-1.7b-q4", "Qwen3-1.7B-Q4_K_M.gguf",
     "d2387ca2dbfee2ffabce7120d3770dadca0b293052bc2f0e138fdc940d9bc7b5", "ggml-org/Qwen3-1.7B-GGUF",
     1282439264, 1973, std::nullopt, std::nullopt, true},
    {"qwen3-4b-q4", "Qwen3-4B-Q4_K_M.gguf",
     "ab27b9bfa375a178d6cba48f3ad892b94b7739659dcc7aae8058ce0ffed6b328", "ggml-org/Qwen3-4B-GGUF", 2497280640,
     4389, std::nullopt, std::nullopt, true},
}};

// Yields a single URL per entry, formed from the hub, repository, `resolve/main` and file name.
// Download code tries the URLs in order.
std::vector<std::string> ModelEntry::sources() const {
  return {fmt::format("{}/{}/resolve/main/{}", kHub, repo, file)};
}

std::string_view to_string(SttClass c) {
  switch (c) {
    case Tiny: return "Tiny";
    case Base: return "Base";
    case Small: return "Small";
    case Medium: return "Medium";
    case LargeTurbo: return "LargeTurbo";
  }
  // Reached only for a value outside the enum's named cases.
  return "Tiny";
}

std::string_view to_string(Integrity i) {
  switch (i) {
    case Integrity::Ok: return "Ok";
    case Integrity::Missing: return "Missing";
    case Integrity::Partial: return "Partial";
    case Integrity::ChecksumMismatch: return "ChecksumMismatch";
  }
  return "Missing";
}

// Linear scan of `CATALOG`; returns null for an unknown id.
const ModelEntry* find(std::string_view id) {
  for (const ModelEntry& row : CATALOG)
    if (row.id == id) return &row;
  return nullptr;
}

// The size is checked first, so a shallow check costs one `stat`. A shorter file is Partial and a
// longer one is ChecksumMismatch without hashing. A deep check that cannot hash the file reports
// Missing.
Integrity verify(const std::filesystem::path& folder, const ModelEntry& row, bool deep) {
  const std::filesystem::path path = folder / row.file;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Integrity::Missing;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < row.bytes) return Integrity::Partial;
  if (size > row.bytes) return Integrity::ChecksumMismatch;
  if (!deep) return Integrity::Ok;
  auto digest = download::sha256_file(path);
  if (!digest) return Integrity::Missing;
  return *digest == row.sha256 ? Integrity::Ok : Integrity::ChecksumMismatch;
}

// Uses the shallow check only, so a corrupt file of the right size is still listed.
std::vector<const ModelEntry*> bundled_stt(const std::filesystem::path& folder) {
  std::vector<const ModelEntry*> out;
  for (const ModelEntry& row : CATALOG)
    if (!row.is_llm && verify(folder, row, false) == Integrity::Ok) out.push_back(&row);
  return out;
}

// Prefers the largest present model by bytes; on a tie the later catalog entry wins. An
// English-only need falls back to multilingual models when no English-only one is present. A
// multilingual need never gets an English-only model.
const ModelEntry* starter(const std::filesystem::path& folder, LanguageNeed need) {
  const auto present = bundled_stt(folder);
  auto largest = [&](LanguageNeed lang) -> const ModelEntry* {
    const ModelEntry* best = nullptr;
    for (const ModelEntry* row : present)
      if (row->lang == lang && !(best && best->bytes > row->bytes)) best = row;
    return best;
  };
  if (need == LanguageNeed::EnglishOnly)
    if (const ModelEntry* en = largest(LanguageNeed::EnglishOnly)) return en;
  return largest(LanguageNeed::Multilingual);
}

// ---- manifest ----

namespace {

constexpr std::string_view kManifest = "installed.json";

// Any key written twice in one object spoils the file, known or not.
bool repeats_a_key(const json::Value& v) {
  if (v.type != json::Value::Type::Object) return false;
  for (std::size_t i = 0; i < v.members.size(); ++i)
    for (std::size_t j = i + 1; j < v.members.size(); ++j)
      if (v.members[i].first == v.members[j].first) return true;
  return false;
}

// All four fields are required, and `bytes` must parse as an unsigned 64-bit integer.
std::optional<InstalledModel> read_row(const json::Value& v) {
  if (repeats_a_key(v)) return std::nullopt;
  auto rec =
      json::Record::open(v, "struct InstalledModel", {"id", "file", "sha256", "bytes"}, json::Repeats::Fail);
  if (!rec) return std::nullopt;
  auto id = rec->require("id");
  auto file = rec->require("file");
  auto sha = rec->require("sha256");
  auto bytes = rec->require("bytes");
  if (!id || !file || !sha || !bytes) return std::nullopt;
  auto id_s = json::read_string(**id);
  auto file_s = json::read_string(**file);
  auto sha_s = json::read_string(**sha);
  auto n = json::read_integer<std::uint64_t>(**bytes);
  if (!id_s || !file_s || !sha_s || !n) return std::nullopt;
  return InstalledModel{std::move(*id_s), std::move(*file_s), std::move(*sha_s), *n};
}

std::optional<Installed> read_manifest(std::string_view text) {
  auto doc = json::parse(text);
  // Duplicate keys are checked at the top level, in the models map and in each row.
  if (!doc || repeats_a_key(*doc)) return std::nullopt;
  auto rec = json::Record::open(*doc, "struct Installed", {"models"}, json::Repeats::Fail);
  if (!rec) return std::nullopt;
  auto map = rec->require("models");
  if (!map || (*map)->type != json::Value::Type::Object || repeats_a_key(**map)) return std::nullopt;
  Installed out;
  // One bad row rejects the whole manifest. The map key is not compared with the row's id.
  for (const auto& [key, value] : (*map)->members) {
    auto row = read_row(value);
    if (!row) return std::nullopt;
    out.models.emplace(key, std::move(*row));
  }
  return out;
}

}  // namespace

// Stranded temporaries from an interrupted write are removed before reading. A missing, unreadable
// or malformed manifest all give an empty `Installed`.
Installed Installed::load(const std::filesystem::path& models_folder) {
  files::remove_temporaries(models_folder / kManifest, files::Temporaries::Stranded);
  auto text = files::read_text(models_folder / kManifest);
  if (!text) return {};
  return read_manifest(*text).value_or(Installed{});
}

// Recording the same id again replaces the earlier row.
void Installed::record(const ModelEntry& row) {
  models.insert_or_assign(std::string(row.id), InstalledModel{std::string(row.id), std::string(row.file),
                                                              std::string(row.sha256), row.bytes});
}

// Creates the folder if needed, then writes the whole models map keyed by the map keys. The file
// is replaced through `files::write_whole`.
std::expected<void, CoreError> Installed::save(const std::filesystem::path& models_folder) const {
  std::error_code ec;
  std::filesystem::create_directories(models_folder, ec);
  if (ec) return std::unexpected(CoreError::stt(fmt::format("models dir: {}", ec.message())));
  json::Dom map = json::Dom::object();
  for (const auto& [key, m] : models) {
    json::Dom row = json::Dom::object();
    row["id"] = m.id;
    row["file"] = m.file;
    row["sha256"] = m.sha256;
    row["bytes"] = m.bytes;
    map[key] = std::move(row);
  }
  json::Dom doc = json::Dom::object();
  doc["models"] = std::move(map);
  // The pretty writer never fails (bad UTF-8 becomes U+FFFD), so there is no encode error to report.
  const std::string text = json::pretty(doc);
  if (auto w = files::write_whole(models_folder / kManifest, text); !w)
    return std::unexpected(CoreError::stt(fmt::format("manifest write: {}", w.error())));
  return {};
}

}  // namespace orvane_core::models
