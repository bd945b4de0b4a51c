/*
 * Tests for the model catalog and its on-disk state. They check the fixed CATALOG rows, exact
 * lookup by id, download URLs, text names of the enums, SHA-256 hashing of files, and verify(),
 * which compares size before digest. They also cover which speech models count as present and
 * which one starter() picks, and the installed.json manifest that Installed saves and loads. Model
 * files are made sparse at their catalog size, so the tests reach multi-gigabyte sizes without
 * using disk space. Manifest loading is tested to keep either every row or no row at all.
 */
#include <orvane/core/download.hpp>
#include <orvane/core/files.hpp>
#include <orvane/core/models.hpp>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

using namespace orvane_core;
using namespace orvane_core::models;
namespace fs = std::filesystem;

namespace {

struct TempDir : orvane_test::TempDir {
  TempDir() : orvane_test::TempDir("orvane-models") {}
};

void write_file(const fs::path& p, std::string_view bytes) {
  // ASSERT_TRUE inside a void helper returns only from the helper, not from the calling test.
  ASSERT_TRUE(files::write_whole(p, bytes).has_value()) << p;
}

// A file of the row's catalog size that takes no disk space.
void sparse(const fs::path& folder, const ModelEntry& row, std::int64_t delta = 0) {
  const fs::path p = folder / row.file;
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate extends the new empty file with a hole, so its reported size is the catalog size
  // with no data written.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(row.bytes) + delta), 0);
  ::close(fd);
}

// Throws rather than returning null, so a missing id fails the test loudly instead of
// dereferencing a null pointer.
const ModelEntry& row(std::string_view id) {
  const ModelEntry* r = find(id);
  if (!r) throw std::runtime_error("no row " + std::string(id));
  return *r;
}

std::vector<std::string_view> ids(const std::vector<const ModelEntry*>& rows) {
  std::vector<std::string_view> out;
  for (const ModelEntry* r : rows) out.push_back(r->id);
  return out;
}

// Digest the tests expect for the three-byte file "abc". Synthetic entries in the Verify test use
// it as their expected checksum.
constexpr std::string_view kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

}  // namespace

TEST(ModelCatalog, RowsInOrderWithTheirSizesAndShape) {
  struct Expect {
    std::string_view id, file;
    std::uint64_t bytes;
    std::uint32_t ram;
    std::optional<SttClass> cls;
    std::optional<LanguageNeed> lang;
  };
  using L = LanguageNeed;
  // The catalog order is part of the contract. Indices 0 to 8 are speech models and 9 to 10 are
  // the two language models, which have no class or language.
  const Expect table[] = {
      {"whisper-base-en", "ggml-base.en.bin", 147964211, 541, SttClass::Base, L::EnglishOnly},
      {"whisper-tiny", "ggml-tiny.bin", 77691713, 474, SttClass::Tiny, L::Multilingual},
      {"whisper-tiny-q5", "ggml-tiny-q5_1.bin", 32152673, 431, SttClass::Tiny, L::Multilingual},
      {"whisper-base", "ggml-base.bin", 147951465, 541, SttClass::Base, L::Multilingual},
      {"whisper-base-q5", "ggml-base-q5_1.bin", 59707625, 457, SttClass::Base, L::Multilingual},
      {"whisper-small", "ggml-small.bin", 487601967, 1115, SttClass::Small, L::Multilingual},
      {"whisper-small-q5", "ggml-small-q5_1.bin", 190085487, 831, SttClass::Small, L::Multilingual},
      {"whisper-medium-q5", "ggml-medium-q5_0.bin", 539212467, 1192, SttClass::Medium, L::Multilingual},
      {"whisper-large-v3-turbo-q5", "ggml-large-v3-turbo-q5_0.bin", 574041195, 1800, SttClass::LargeTurbo,
       L::Multilingual},
      {"qwen3-1.7b-q4", "Qwen3-1.7B-Q4_K_M.gguf", 1282439264, 1973, std::nullopt, std::nullopt},
      {"qwen3-4b-q4", "Qwen3-4B-Q4_K_M.gguf", 2497280640, 4389, std::nullopt, std::nullopt},
  };
  ASSERT_EQ(CATALOG.size(), std::size(table));
  std::set<std::string_view> seen_ids, seen_files;
  for (std::size_t i = 0; i < CATALOG.size(); ++i) {
    const ModelEntry& r = CATALOG[i];
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.id, table[i].id);
    EXPECT_EQ(r.file, table[i].file);
    EXPECT_EQ(r.bytes, table[i].bytes);
    EXPECT_EQ(r.ram_mb, table[i].ram);
    EXPECT_EQ(r.stt_class, table[i].cls);
    EXPECT_EQ(r.lang, table[i].lang);
    // is_llm holds exactly for the rows without a speech class.
    EXPECT_EQ(r.is_llm, !table[i].cls.has_value());
    EXPECT_TRUE(seen_ids.insert(r.id).second);
    // Ids and file names must each be unique across the catalog. insert().second is false on a
    // duplicate.
    EXPECT_TRUE(seen_files.insert(r.file).second);
    ASSERT_EQ(r.sha256.size(), 64u);
    for (char c : r.sha256) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << r.sha256;
    EXPECT_FALSE(r.repo.empty());
  }
  EXPECT_EQ(row("whisper-base").sha256, "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe");
  EXPECT_EQ(row("qwen3-4b-q4").sha256, "ab27b9bfa375a178d6cba48f3ad892b94b7739659dcc7aae8058ce0ffed6b328");
  // The nine speech rows come from one repository.
  for (std::size_t i = 1; i < 9; ++i) EXPECT_EQ(CATALOG[i].repo, CATALOG[0].repo);
  EXPECT_EQ(row("qwen3-1.7b-q4").repo, "ggml-org/Qwen3-1.7B-GGUF");
  EXPECT_EQ(row("qwen3-4b-q4").repo, "ggml-org/Qwen3-4B-GGUF");
}

TEST(ModelCatalog, FindIsExactAndSourcesAreOneHttpsUrl) {
  ASSERT_NE(find("whisper-base"), nullptr);
  EXPECT_EQ(find("whisper-base"), &CATALOG[3]);
  // Lookup is exact and case-sensitive. There is no trimming, no prefix match and no lookup by
  // file name.
  for (std::string_view miss : {"Whisper-Base", "whisper-base ", "whisper", "", "ggml-base.bin"})
    EXPECT_EQ(find(miss), nullptr) << miss;

  for (const ModelEntry& r : CATALOG) {
    const auto urls = r.sources();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_TRUE(urls[0].starts_with("https://")) << urls[0];
    EXPECT_TRUE(urls[0].ends_with("/" + std::string(r.repo) + "/resolve/main/" + std::string(r.file)))
        << urls[0];
    // host, then the path: nothing between them
    const std::string rest = urls[0].substr(8);
    EXPECT_EQ(rest.substr(rest.find('/')),
              "/" + std::string(r.repo) + "/resolve/main/" + std::string(r.file));
  }
}

TEST(ModelCatalog, TextForms) {
  const std::pair<SttClass, std::string_view> classes[] = {{SttClass::Tiny, "Tiny"},
                                                           {SttClass::Base, "Base"},
                                                           {SttClass::Small, "Small"},
                                                           {SttClass::Medium, "Medium"},
                                                           {SttClass::LargeTurbo, "LargeTurbo"}};
  for (auto [c, s] : classes) EXPECT_EQ(to_string(c), s);
  const std::pair<Integrity, std::string_view> states[] = {{Integrity::Ok, "Ok"},
                                                           {Integrity::Missing, "Missing"},
                                                           {Integrity::Partial, "Partial"},
                                                           {Integrity::ChecksumMismatch, "ChecksumMismatch"}};
  for (auto [i, s] : states) EXPECT_EQ(to_string(i), s);
  EXPECT_EQ(to_string(LanguageNeed::EnglishOnly), "EnglishOnly");
  EXPECT_EQ(to_string(LanguageNeed::Multilingual), "Multilingual");
}

TEST(Sha256File, KnownDigestsAcrossTheBufferEdge) {
  TempDir dir;
  write_file(dir.path() / "empty", "");
  write_file(dir.path() / "abc", "abc");
  // 2 MiB plus 3 bytes makes the last read a partial buffer. The i % 251 pattern does not repeat
  // at power-of-two offsets, so a misplaced chunk would change the digest.
  std::string big((1u << 21) + 3, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  write_file(dir.path() / "big", big);

  EXPECT_EQ(download::sha256_file(dir.path() / "empty"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(download::sha256_file(dir.path() / "abc"), kAbcSha);
  EXPECT_EQ(download::sha256_file(dir.path() / "big"),
            "9d5bd11e1a0db7e737b58c7b3c0eaabeab2d7adb4b328b455607f2c50ad029d2");

  auto missing = download::sha256_file(dir.path() / "nothing");
  ASSERT_FALSE(missing.has_value());
  // A failure carries the system's error text, not an error code.
  EXPECT_EQ(missing.error(), "No such file or directory");
  // A directory can be opened, but reading it fails, so no digest is returned.
  EXPECT_FALSE(download::sha256_file(dir.path()).has_value());  // a folder cannot be read
}

TEST(Verify, SizeThenDigest) {
  TempDir dir;
  auto synthetic = [](std::string_view file, std::uint64_t bytes) {
    // Every synthetic entry expects the digest of "abc", so only a file holding exactly those
    // bytes passes the deep check.
    return ModelEntry{"t", file, kAbcSha, "r", bytes, 1, SttClass::Tiny, LanguageNeed::Multilingual, false};
  };
  write_file(dir.path() / "good", "abc");
  write_file(dir.path() / "wrong", "abd");
  write_file(dir.path() / "short", "ab");
  write_file(dir.path() / "long", "abcd");
  fs::create_directory(dir.path() / "folder");
  // The folder's own st_size becomes the expected byte count, so the size check passes and only
  // hashing can fail.
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "folder").c_str(), &st), 0);
  fs::create_symlink(dir.path() / "good", dir.path() / "link");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");

  struct Case {
    std::string_view file;
    std::uint64_t bytes;
    Integrity shallow, deep;
  };
  // Shallow results follow size alone: smaller is Partial, larger is ChecksumMismatch, equal is
  // Ok. The deep check hashes only equal-size files. Symlinks are followed, so a dangling one
  // counts as Missing.
  const Case cases[] = {
      {"good", 3, Integrity::Ok, Integrity::Ok},
      {"wrong", 3, Integrity::Ok, Integrity::ChecksumMismatch},
      {"short", 3, Integrity::Partial, Integrity::Partial},
      {"long", 3, Integrity::ChecksumMismatch, Integrity::ChecksumMismatch},
      {"absent", 3, Integrity::Missing, Integrity::Missing},
      // right size, cannot be read: fine by size, Missing once hashing is asked for
      {"folder", static_cast<std::uint64_t>(st.st_size), Integrity::Ok, Integrity::Missing},
      {"link", 3, Integrity::Ok, Integrity::Ok},
      {"dangling", 3, Integrity::Missing, Integrity::Missing},
  };
  for (const Case& c : cases) {
    const ModelEntry r = synthetic(c.file, c.bytes);
    EXPECT_EQ(verify(dir.path(), r, false), c.shallow) << c.file;
    EXPECT_EQ(verify(dir.path(), r, true), c.deep) << c.file;
  }
}

TEST(Verify, CatalogSizesByteExactOnSparseFiles) {
  TempDir dir;
  const ModelEntry& small = row("whisper-small");
  // One byte short of 487601967 is Partial. One byte over is ChecksumMismatch even without
  // hashing.
  sparse(dir.path(), small, -1);
  EXPECT_EQ(verify(dir.path(), small, false), Integrity::Partial);
  sparse(dir.path(), small, +1);
  EXPECT_EQ(verify(dir.path(), small, false), Integrity::ChecksumMismatch);
  EXPECT_EQ(verify(dir.path(), small, true), Integrity::ChecksumMismatch);  // no hashing for a wrong size
  sparse(dir.path(), small);
  // The exact catalog size with holes for content passes the shallow check.
  EXPECT_EQ(verify(dir.path(), small, false), Integrity::Ok);
}

TEST(BundledAndStarter, PresentSpeechModelsAndTheStarterChoice) {
  TempDir dir;
  EXPECT_TRUE(bundled_stt(dir.path()).empty());
  EXPECT_EQ(starter(dir.path(), LanguageNeed::EnglishOnly), nullptr);
  // A folder that does not exist yields an empty list, not an error.
  EXPECT_EQ(bundled_stt(dir.path() / "absent").size(), 0u);

  sparse(dir.path(), row("qwen3-1.7b-q4"));
  sparse(dir.path(), row("qwen3-4b-q4"));
  sparse(dir.path(), row("whisper-small"));
  // A speech file one byte short is not counted as present, and language-model files are ignored
  // by bundled_stt.
  sparse(dir.path(), row("whisper-tiny"), -1);  // short: not present
  EXPECT_EQ(ids(bundled_stt(dir.path())), std::vector<std::string_view>{"whisper-small"});

  sparse(dir.path(), row("whisper-base-en"));
  EXPECT_EQ(ids(bundled_stt(dir.path())),
            (std::vector<std::string_view>{"whisper-base-en", "whisper-small"}));
  // The English-only model wins an English need although it is smaller.
  EXPECT_EQ(starter(dir.path(), LanguageNeed::EnglishOnly)->id, "whisper-base-en");
  EXPECT_EQ(starter(dir.path(), LanguageNeed::Multilingual)->id, "whisper-small");
}

TEST(BundledAndStarter, ChoiceGoesBySizeAndNeverEnglishOnlyForMultilingual) {
  {
    TempDir dir;
    sparse(dir.path(), row("whisper-tiny"));     // 77691713 bytes, class Tiny
    sparse(dir.path(), row("whisper-base-q5"));  // 59707625 bytes, class Base
    // Tiny wins both needs because its file is larger (77691713 > 59707625 bytes) even though its
    // class is lower, so the choice goes by file size.
    EXPECT_EQ(starter(dir.path(), LanguageNeed::EnglishOnly)->id, "whisper-tiny");
    EXPECT_EQ(starter(dir.path(), LanguageNeed::Multilingual)->id, "whisper-tiny");
  }
  {
    TempDir dir;
    sparse(dir.path(), row("whisper-base-en"));
    // An English-only model is never chosen for a multilingual need, so with only base-en present
    // there is no starter.
    EXPECT_EQ(starter(dir.path(), LanguageNeed::Multilingual), nullptr);
    EXPECT_EQ(starter(dir.path(), LanguageNeed::EnglishOnly)->id, "whisper-base-en");
  }
  {
    TempDir dir;  // every speech model present: the largest of each kind
    for (const ModelEntry& r : CATALOG)
      if (!r.is_llm) sparse(dir.path(), r);
    EXPECT_EQ(bundled_stt(dir.path()).size(), 9u);
    // With all nine speech models present, the multilingual choice is the largest multilingual
    // file, while an English need still gets the English-only model.
    EXPECT_EQ(starter(dir.path(), LanguageNeed::Multilingual)->id, "whisper-large-v3-turbo-q5");
    EXPECT_EQ(starter(dir.path(), LanguageNeed::EnglishOnly)->id, "whisper-base-en");
  }
}

// ---- manifest ----

namespace {

// Exact text that save() writes for the whole-model entry of this id, with two-space indentation,
// key order id, file, sha256, bytes.
constexpr std::string_view kOneRow = R"({
  "models": {
    "whisper-base": {
      "id": "whisper-base",
      "file": "ggml-base.bin",
      "sha256": "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe",
      "bytes": 147951465
    }
  }
})";

}  // namespace

TEST(Manifest, SaveWritesPrettyJsonInIdOrderAndLoadsBack) {
  TempDir dir;
  const fs::path models = dir.path() / "data" / "models";
  Installed m;
  m.record(row("whisper-small"));
  m.record(row("whisper-base"));
  // record() is keyed by id, so recording the same entry twice leaves one row.
  m.record(row("whisper-base"));  // once only
  ASSERT_EQ(m.models.size(), 2u);
  ASSERT_TRUE(m.save(models).has_value());  // creates the folder with its parents

  auto text = files::read_text(models / "installed.json");
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(
      text->starts_with(std::string(kOneRow.substr(0, kOneRow.size() - 6)) + ",\n    \"whisper-small\": {"))
      << *text;
  EXPECT_TRUE(text->ends_with("\n  }\n}")) << *text;

  const Installed back = Installed::load(models);
  EXPECT_EQ(back.models, m.models);
  EXPECT_EQ(back.models.at("whisper-small"),
            (InstalledModel{"whisper-small", "ggml-small.bin", std::string(row("whisper-small").sha256),
                            487601967}));
  for (const auto& entry : fs::directory_iterator(models))
    EXPECT_EQ(entry.path().filename(), "installed.json");  // no temporary left behind

  Installed empty;
  ASSERT_TRUE(empty.save(models).has_value());
  // An empty manifest still writes the models key, as an empty object.
  EXPECT_EQ(files::read_text(models / "installed.json"), "{\n  \"models\": {}\n}");
  EXPECT_TRUE(Installed::load(models).models.empty());
}

TEST(Manifest, ReaderAcceptsArraysAndUnknownKeysAndDropsEverythingOnAnyFault) {
  struct Case {
    std::string_view label;
    std::string text;
    std::size_t rows;
  };
  const std::string good_row = R"({"id":"whisper-base","file":"ggml-base.bin","sha256":"ab","bytes":5})";
  // Rows may be objects or [id, file, sha256, bytes] arrays, and unknown keys are skipped. Any
  // fault anywhere, including duplicate keys at any level, discards the whole manifest, not just
  // the bad row.
  const Case cases[] = {
      {"plain", std::string(kOneRow), 1},
      {"unknown keys at every level",
       R"({"v":2,"models":{"whisper-base":{"id":"whisper-base","x":[1],"file":"ggml-base.bin","sha256":"ab","bytes":5}}})",
       1},
      {"records as arrays", R"([{"whisper-base":["whisper-base","ggml-base.bin","ab",5]}])", 1},
      {"empty map", R"({"models":{}})", 0},
      {"one good row, one without bytes",
       R"({"models":{"a":)" + good_row + R"(,"b":{"id":"b","file":"f","sha256":"s"}}})", 0},
      {"missing models", R"({"other":{}})", 0},
      {"bytes as text", R"({"models":{"a":{"id":"a","file":"f","sha256":"s","bytes":"5"}}})", 0},
      {"negative bytes", R"({"models":{"a":{"id":"a","file":"f","sha256":"s","bytes":-1}}})", 0},
      {"models as a list", R"({"models":[]})", 0},
      {"repeated model id", R"({"models":{"a":)" + good_row + R"(,"a":)" + good_row + "}}", 0},
      {"repeated key in a row", R"({"models":{"a":{"id":"a","id":"a","file":"f","sha256":"s","bytes":5}}})",
       0},
      {"repeated unknown key in a row",
       R"({"models":{"a":{"x":1,"x":2,"id":"a","file":"f","sha256":"s","bytes":5}}})", 0},
      {"repeated top key", R"({"models":{},"models":{}})", 0},
      {"short array row", R"({"models":{"a":["a","f","s"]}})", 0},
      {"not json", "{\"models\":", 0},
      {"trailing text", std::string(kOneRow) + "x", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.path() / "installed.json", c.text);
    EXPECT_EQ(Installed::load(dir.path()).models.size(), c.rows) << c.label;
  }
  TempDir none;
  // A missing manifest and a missing folder both load as empty rather than failing.
  EXPECT_TRUE(Installed::load(none.path()).models.empty());
  EXPECT_TRUE(Installed::load(none.path() / "absent").models.empty());
}

TEST(Manifest, SaveFailuresAreSttErrorsNamingTheStep) {
  TempDir dir;
  write_file(dir.path() / "plain-file", "x");
  Installed m;
  m.record(row("whisper-tiny"));

  // The parent path is a regular file, so creating the models folder fails, and the error text
  // names that step.
  auto e = m.save(dir.path() / "plain-file" / "models");
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().kind(), CoreError::Kind::Stt);
  EXPECT_TRUE(e.error().display().starts_with("stt: models dir: ")) << e.error().display();

  // A folder where the manifest should be: the write fails and the folder stays.
  fs::create_directories(dir.path() / "models" / "installed.json" / "inside");
  e = m.save(dir.path() / "models");
  ASSERT_FALSE(e.has_value());
  EXPECT_TRUE(e.error().display().starts_with("stt: manifest write: ")) << e.error().display();
  // The failed write must not remove or replace the folder standing at the manifest's path.
  EXPECT_TRUE(fs::is_directory(dir.path() / "models" / "installed.json"));
}
