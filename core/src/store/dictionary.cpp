/*
 * Keeps a user dictionary of canonical spellings, each with the variants speech recognition may
 * hear, stores it as JSON in the data folder, and rewrites transcribed text with it.
 * Dictionary::load_or_init seeds and saves a one-entry list when the file is absent; otherwise it
 * parses the file through from_json, where read_entries and read_entry reject any ill-typed value
 * or repeated key. apply asks the VariantIndexSlot for an index of lowered variant pieces, which
 * is rebuilt only when the entries differ from the ones it was built from. It then compares each
 * word's key, built by append_word_key, against that index. stt_prompt and hints expose the
 * canonical forms for recognition.
 */
#include <orvane/core/dictionary.hpp>

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include <orvane/core/files.hpp>
#include <orvane/core/unicode.hpp>

#include "store/word_key.hpp"

namespace orvane_core::dictionary {

namespace {

constexpr std::string_view kFileName = "dictionary.json";
// Budget in Unicode scalars for stt_prompt's whole output, counting each ", " separator and the
// closing period.
constexpr std::size_t kPromptLimit = 180;

// Reads a JSON array of strings and stops at the first element that is not a string, returning
// that element's error.
std::expected<std::vector<std::string>, std::string> read_strings(const json::Value& v) {
  if (v.type != json::Value::Type::Array)
    return std::unexpected(
        json::at(v, fmt::format("invalid type: {}, expected a sequence", json::describe(v))));
  std::vector<std::string> out;
  out.reserve(v.items.size());
  for (const json::Value& item : v.items) {
    auto s = json::read_string(item);
    if (!s) return std::unexpected(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

// A repeated key fails the record; canonical must then be present and a string, while a missing
// heard becomes an empty list.
std::expected<Entry, std::string> read_entry(const json::Value& v) {
  auto rec = json::Record::open(v, "struct Entry", {"canonical", "heard"}, json::Repeats::Fail);
  if (!rec) return std::unexpected(rec.error());
  auto canonical_value = rec->require("canonical");
  if (!canonical_value) return std::unexpected(canonical_value.error());
  auto canonical = json::read_string(**canonical_value);
  if (!canonical) return std::unexpected(canonical.error());
  auto heard = json::field_or(*rec, "heard", std::vector<std::string>{}, read_strings);
  if (!heard) return std::unexpected(heard.error());
  return Entry{std::move(*canonical), std::move(*heard)};
}

// One bad entry fails the whole list, so a partly valid file never loads half its words.
std::expected<std::vector<Entry>, std::string> read_entries(const json::Value& v) {
  if (v.type != json::Value::Type::Array)
    return std::unexpected(
        json::at(v, fmt::format("invalid type: {}, expected a sequence", json::describe(v))));
  std::vector<Entry> out;
  out.reserve(v.items.size());
  for (const json::Value& item : v.items) {
    auto e = read_entry(item);
    if (!e) return std::unexpected(e.error());
    out.push_back(std::move(*e));
  }
  return out;
}

bool has_alphanumeric(std::string_view s) {
  for (char32_t c : unicode::decode(s))
    if (unicode::is_alphanumeric(c)) return true;
  return false;
}

// Flags C0 controls, DEL and C1 controls, which stt_prompt keeps out of the prompt.
bool has_control(std::string_view s) {
  for (char32_t c : unicode::decode(s))
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

// The longest run of non-alphanumeric characters at the end of `word`.
std::string_view trailing_punctuation(std::string_view word) {
  // start ends just past the last letter or digit, so "vane!," gives "!," and a word with none,
  // such as "--", is returned whole.
  std::size_t start = 0;
  for (std::size_t i = 0; i < word.size();)
    if (unicode::is_alphanumeric(unicode::next_scalar(word, i))) start = i;
  return word.substr(start);
}

}  // namespace

// Keeps only letters and digits, in their original case: "Or-Vane!" becomes "OrVane".
std::string core_word(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (std::size_t i = 0; i < word.size();) {
    const auto b = static_cast<unsigned char>(word[i]);
    if (b < 0x80) {  // the common case, without a property look-up
      if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) out += word[i];
      ++i;
      continue;
    }
    const char32_t c = unicode::next_scalar(word, i);
    if (unicode::is_alphanumeric(c)) unicode::append(out, c);
  }
  return out;
}

// Appends the match key of `word` to `out`, made of letters and digits only, lower-cased, so
// "Or-Vane," appends "orvane"; bytes already in `out` before `from` are never touched.
void append_word_key(std::string& out, std::string_view word) {
  const std::size_t from = out.size();
  bool cased = false;  // whether a character past ASCII may have a case
  for (std::size_t i = 0; i < word.size();) {
    const auto b = static_cast<unsigned char>(word[i]);
    if (b < 0x80) {
      if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
        out += word[i];
      } else if (b >= 'A' && b <= 'Z') {
        out += static_cast<char>(b ^ 0x20);
      }
      ++i;
      continue;
    }
    const std::size_t at = i;
    const char32_t c = unicode::next_scalar(word, i);
    if (unicode::is_alphanumeric(c)) {
      out.append(word.substr(at, i - at));  // a letter or digit decoded from exactly its encoding
      cased = cased || !unicode::is_caseless(c);
    }
  }
  // Lower-casing the ASCII letters first changes no full mapping of the whole.
  if (cased) out.replace(from, std::string::npos, unicode::to_lower(std::string_view(out).substr(from)));
}

// True when `word` already equals its own key, that is, it holds only lower-case ASCII letters,
// digits, and non-ASCII letters or digits without case; apply then views the word instead of
// building a key. The empty word passes.
bool is_own_key(std::string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    const auto b = static_cast<unsigned char>(word[i]);
    if (b < 0x80) {
      if (!((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))) return false;
      ++i;
      continue;
    }
    const char32_t c = unicode::next_scalar(word, i);
    if (!unicode::is_caseless(c) || !unicode::is_alphanumeric(c)) return false;
  }
  return true;
}

std::string word_key(std::string_view word) {
  std::string out;
  append_word_key(out, word);
  return out;
}

Dictionary Dictionary::seed() {
  // The single built-in entry; has_user_entries compares against its canonical forms, so changing
  // it changes which entries count as the user's.
  return Dictionary{{Entry{"Orvane", {"orvane", "orvain", "or vane", "orvayne", "orvanne"}}}};
}

std::filesystem::path Dictionary::path(const std::filesystem::path& data_dir) { return data_dir / kFileName; }

std::expected<std::pair<Dictionary, bool>, CoreError> Dictionary::load_or_init(
    const std::filesystem::path& data_dir) {
  const std::filesystem::path file = path(data_dir);
  // Temporaries stranded by an interrupted write are cleared before the file is examined.
  files::remove_temporaries(file, files::Temporaries::Stranded);
  std::error_code ec;
  const auto st = std::filesystem::status(file, ec);
  // Any status error is handled like a missing file: the seed is written and the pair's flag is
  // true, telling the caller the file was just created.
  if (ec || st.type() == std::filesystem::file_type::not_found) {
    Dictionary d = seed();
    if (auto saved = d.save(data_dir); !saved) return std::unexpected(saved.error());
    return std::pair{std::move(d), true};
  }
  auto text = files::read_text(file);
  if (!text)
    return std::unexpected(CoreError::settings(fmt::format("read {}: {}", file.string(), text.error())));
  auto d = parse(*text);
  // A file that exists but fails to parse is returned as an error and is not overwritten with the
  // seed.
  if (!d) return std::unexpected(CoreError::settings(fmt::format("parse {}: {}", file.string(), d.error())));
  return std::pair{std::move(*d), false};
}

std::expected<void, CoreError> Dictionary::save(const std::filesystem::path& data_dir) const {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec)
    return std::unexpected(
        CoreError::settings(fmt::format("create {}: {}", data_dir.string(), ec.message())));
  const std::string bytes = json::pretty(to_json());
  const std::filesystem::path file = path(data_dir);
  if (auto w = files::write_whole(file, bytes); !w)
    return std::unexpected(CoreError::settings(fmt::format("write {}: {}", file.string(), w.error())));
  return {};
}

std::expected<Dictionary, std::string> Dictionary::from_json(const json::Value& v) {
  // A repeated "entries" key fails, and a missing one yields an empty dictionary.
  auto rec = json::Record::open(v, "struct Dictionary", {"entries"}, json::Repeats::Fail);
  if (!rec) return std::unexpected(rec.error());
  auto entries = json::field_or(*rec, "entries", std::vector<Entry>{}, read_entries);
  if (!entries) return std::unexpected(entries.error());
  return Dictionary{std::move(*entries)};
}

std::expected<Dictionary, std::string> Dictionary::parse(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::unexpected(v.error());
  return from_json(*v);
}

json::Dom Dictionary::to_json() const {
  json::Dom list = json::Dom::array();
  for (const Entry& e : entries) {
    json::Dom entry = json::Dom::object();
    entry["canonical"] = e.canonical;
    entry["heard"] = json::Dom::array();
    for (const std::string& h : e.heard) entry["heard"].push_back(h);
    list.push_back(std::move(entry));
  }
  json::Dom top = json::Dom::object();
  top["entries"] = std::move(list);
  return top;
}

// True when any entry's trimmed, lower-cased canonical form is not one of the seed's; heard lists
// are not compared, so editing only the seed's variants still counts as no user entries.
bool Dictionary::has_user_entries() const {
  std::vector<std::string> seeded;
  for (const Entry& e : seed().entries) seeded.push_back(unicode::to_lower(unicode::trim(e.canonical)));
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
    const std::string k = unicode::to_lower(unicode::trim(e.canonical));
    return std::find(seeded.begin(), seeded.end(), k) == seeded.end();
  });
}

std::vector<std::string> Dictionary::hints() const {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.canonical);
  return out;
}

// Builds "A, B, C." from the usable canonical forms. `length` counts scalars plus one for the
// period after the first word and two for each ", " after that: "Orvane" gives 7, and adding
// "Marigold" gives 17, exactly the output's length. The first word that would pass the limit ends
// the list, so shorter later words are not tried.
std::optional<std::string> Dictionary::stt_prompt() const {
  std::size_t length = 0;
  std::vector<std::string_view> kept;
  for (const Entry& e : entries) {
    const std::string_view word = unicode::trim(e.canonical);
    // Entries with no letter or digit, or with control characters, are skipped and cost nothing
    // from the budget.
    if (!has_alphanumeric(word) || has_control(word)) continue;
    length += unicode::scalar_count(word) + (kept.empty() ? 1 : 2);
    if (length > kPromptLimit) break;
    kept.push_back(word);
  }
  // Returns nullopt rather than an empty prompt when nothing qualifies.
  if (kept.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += ", ";
    out += kept[i];
  }
  return fmt::format("{}.", out);
}

struct VariantIndexSlot::Index {
  struct Variant {
    // Position of the owning entry in `entries`.
    std::size_t entry;
    std::vector<std::string> pieces;  // the lowered variant's parts between single spaces
  };
  Index() = default;
  Index(const Index&) = delete;  // by_first views into its own variants
  Index& operator=(const Index&) = delete;

  std::vector<Entry> entries;     // what it was made from
  std::vector<Variant> variants;  // in the order they are tried
  // The variants whose first piece is the key, in trial order; the keys view the pieces.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_first;
  KeySieve first_pieces;  // of by_first's keys
};

// A copy shares the other slot's current index, read under that slot's lock; an Index itself is
// never copied, only its shared_ptr.
VariantIndexSlot::VariantIndexSlot(const VariantIndexSlot& other) {
  const std::lock_guard hold(other.lock_);
  index_ = other.index_;
}

// The source pointer is read under the source's lock, which is released before this slot's lock is
// taken, so the two locks are never held together.
VariantIndexSlot& VariantIndexSlot::operator=(const VariantIndexSlot& other) {
  if (this == &other) return *this;
  std::shared_ptr<const Index> copied;
  {
    const std::lock_guard hold(other.lock_);
    copied = other.index_;
  }
  const std::lock_guard hold(lock_);
  index_ = std::move(copied);
  return *this;
}

// Returns the cached index when it was built from equal entries; otherwise builds a new one under
// the lock and replaces the cache. Callers hold the returned shared_ptr, so an index still in use
// survives a later replacement.
std::shared_ptr<const VariantIndexSlot::Index> VariantIndexSlot::get(
    const std::vector<Entry>& entries) const {
  const std::lock_guard hold(lock_);
  if (index_ && index_->entries == entries) return index_;
  auto made = std::make_shared<Index>();
  made->entries = entries;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    for (const std::string& h : entries[e].heard) {
      Index::Variant v{e, {}};
      // Each variant is lower-cased whole and split on single spaces, so "Or Vane" gives the
      // pieces "or" and "vane".
      const std::string lowered = unicode::to_lower(h);
      for (std::string_view piece : unicode::split_space_keep_empty(lowered)) v.pieces.emplace_back(piece);
      made->variants.push_back(std::move(v));
    }
  }
  // Indexed only now that the variants no longer move.
  for (std::size_t v = 0; v < made->variants.size(); ++v) {
    const std::string_view first = made->variants[v].pieces.front();
    made->first_pieces.add(first);
    // Pushing in variant order keeps each list in trial order, with an earlier entry's variants
    // ahead of a later entry's.
    made->by_first[first].push_back(v);
  }
  index_ = std::move(made);
  return index_;
}

// Replaces spoken variants with canonical forms, matching greedily from the left. At each word,
// the first variant in trial order whose pieces equal the following word keys wins, not the
// longest. For example, "call or vane, now" has the keys call, or, vane, now; the variant "or
// vane" matches at "or", and the output is "call Orvane, now". Unmatched words are copied
// unchanged.
std::string Dictionary::apply(std::string_view text) const {
  // Empty text or an empty dictionary returns a copy without building the index.
  if (text.empty() || entries.empty()) return std::string(text);
  const std::shared_ptr<const VariantIndexSlot::Index> index = variants.get(entries);
  // Keeping empty words lets runs of spaces survive the rejoin, since each empty word adds one
  // more space.
  const std::vector<std::string_view> words = unicode::split_space_keep_empty(text);
  // A word that is its own key is viewed where it stands; the other keys lie back to back
  // in one buffer, viewed once it no longer grows.
  std::string key_bytes;
  key_bytes.reserve(text.size());
  std::vector<std::size_t> key_ends;  // in key_bytes; npos for a word that is its own key
  key_ends.reserve(words.size());
  for (std::string_view w : words) {
    if (is_own_key(w)) {
      key_ends.push_back(std::string::npos);
      continue;
    }
    append_word_key(key_bytes, w);
    key_ends.push_back(key_bytes.size());
  }
  // Starts as the words themselves, so own-key words need no further step; the others are
  // repointed into key_bytes below.
  std::vector<std::string_view> keys(words);
  // Views are cut only after the loop above, because appending to key_bytes may reallocate it and
  // leave earlier views dangling.
  for (std::size_t k = 0, from = 0; k < words.size(); ++k) {
    if (key_ends[k] == std::string::npos) continue;
    keys[k] = std::string_view(key_bytes).substr(from, key_ends[k] - from);
    from = key_ends[k];
  }
  auto key = [&](std::size_t k) { return keys[k]; };

  // Whether the keys from `pos` read every piece of the variant; its first piece is known to.
  auto reads = [&](const VariantIndexSlot::Index::Variant& v, std::size_t pos) {
    // The remaining word count is checked first, so `pos + k` stays within `keys`.
    if (words.size() - pos < v.pieces.size()) return false;
    for (std::size_t k = 1; k < v.pieces.size(); ++k)
      if (key(pos + k) != v.pieces[k]) return false;
    return true;
  };

  std::string out;
  out.reserve(text.size());
  bool first = true;
  auto emit = [&](std::string_view piece, std::string_view tail = {}) {
    if (!first) out += ' ';
    out += piece;
    out += tail;
    first = false;
  };
  std::size_t pos = 0;
  while (pos < words.size()) {
    const VariantIndexSlot::Index::Variant* hit = nullptr;
    const std::string_view head = key(pos);
    // may_hold is tested before the hash look-up, and only a key it admits reaches by_first.
    if (index->first_pieces.may_hold(head)) {
      if (const auto it = index->by_first.find(head); it != index->by_first.end()) {
        for (std::size_t v : it->second) {
          if (reads(index->variants[v], pos)) {
            hit = &index->variants[v];
            break;
          }
        }
      }
    }
    if (hit) {
      const std::size_t n = hit->pieces.size();
      // The canonical form takes the trailing punctuation of the last consumed word, so "vane,"
      // keeps its comma.
      emit(entries[hit->entry].canonical, trailing_punctuation(words[pos + n - 1]));
      pos += n;
    } else {
      emit(words[pos]);
      ++pos;
    }
  }
  return out;
}

}  // namespace orvane_core::dictionary
