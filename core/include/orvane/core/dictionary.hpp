#pragma once
// The personal dictionary: canonical spellings with the variants heard for them.
// Values, with a lock only around the cached variant index; no file kept open.
// Safe from any thread on distinct objects, and for concurrent reads of one.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <orvane/core/core_error.hpp>
#include <orvane/core/json.hpp>

namespace orvane_core::dictionary {

// The word's Alphabetic and Nd/Nl/No characters, in order, case unchanged.
// A word key is `core_word` followed by full lower-casing (unicode::to_lower).
std::string core_word(std::string_view word);

struct Entry {
  std::string canonical;           // the spelling to write, as stored
  std::vector<std::string> heard;  // heard variants, each of one or more words joined by single spaces

  bool operator==(const Entry&) const = default;
};

// The heard variants lowered and indexed by their first word, made once for
// a set of entries and remade only when the entries change. A copy starts
// from the same index; it is never part of a comparison.
class VariantIndexSlot {
 public:
  struct Index;
  VariantIndexSlot() = default;
  VariantIndexSlot(const VariantIndexSlot& other);
  VariantIndexSlot& operator=(const VariantIndexSlot& other);
  bool operator==(const VariantIndexSlot&) const { return true; }

  // The index for `entries`, built now when none is held or it was made for others.
  std::shared_ptr<const Index> get(const std::vector<Entry>& entries) const;

 private:
  mutable std::mutex lock_;
  mutable std::shared_ptr<const Index> index_;
};

struct Dictionary {
  std::vector<Entry> entries;  // order matters: prompt order, hint order, first match wins
  VariantIndexSlot variants{};

  bool operator==(const Dictionary&) const = default;

  // One entry: "Orvane" with its usual mis-hearings.
  static Dictionary seed();

  // `data_dir`/"dictionary.json".
  static std::filesystem::path path(const std::filesystem::path& data_dir);

  // The stored dictionary with created false; when the file is missing, the
  // seed, saved first, with created true. Errors are CoreError::settings.
  static std::expected<std::pair<Dictionary, bool>, CoreError> load_or_init(
      const std::filesystem::path& data_dir);

  // Writes the whole file (creating `data_dir`); a reader never sees half a file.
  std::expected<void, CoreError> save(const std::filesystem::path& data_dir) const;

  // Reads the file form or a page-command argument (an object or an array of
  // values in key order). Unknown keys are ignored; a repeated key, a missing
  // "canonical" or a wrong type fails with the reader's message and position.
  static std::expected<Dictionary, std::string> from_json(const json::Value& v);
  // Parses `text` and reads it as above.
  static std::expected<Dictionary, std::string> parse(std::string_view text);
  // {"entries":[{"canonical":…,"heard":[…]},…]}, keys in this order.
  json::Dom to_json() const;

  // True when some canonical text, trimmed and lower-cased, is not the seed's.
  bool has_user_entries() const;
  // The canonical texts in entry order, exactly as stored.
  std::vector<std::string> hints() const;
  // "A, B, C." of the usable canonical words, at most 180 scalar values; none when no word is usable.
  std::optional<std::string> stt_prompt() const;
  // `text` with heard variants replaced by their canonical spellings; unmatched words stay byte for byte.
  std::string apply(std::string_view text) const;
};

}  // namespace orvane_core::dictionary
