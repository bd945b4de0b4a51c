/*
 * Keeps one process-wide active interface language and turns text keys into display strings.
 * set_language resolves a request to a supported code and fetches its catalog text: embedded JSON
 * for ar, es and fr, a generated pseudo-locale for qps, and none for en. detail::activate then
 * parses that text before swapping it into the shared slot. tr, trf and trn read the slot under a
 * shared lock, and fall back to the caller's English text when no catalog is active or a key is
 * missing.
 */
#include <orvane/core/i18n.hpp>

#include "base/i18n_detail.hpp"

#include <orvane/core/embedded.hpp>
#include <orvane/core/json.hpp>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

#include <fmt/format.h>

namespace orvane_core::i18n_data {
std::span<const orvane_core::embedded::File> files();
}

namespace orvane_core::i18n {
namespace {

struct Active {
  std::string code;
  std::unordered_map<std::string, std::string> map;
};

// The one process-wide slot: empty until set_language first runs.
std::shared_mutex active_lock;
std::optional<Active> active_slot;  // protected by active_lock

bool is_interface_code(std::string_view c) { return c == "en" || c == "ar" || c == "es" || c == "fr"; }

bool placeholder_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// A single non-string member rejects the whole catalog. When a key repeats, the last text is kept.
std::optional<std::unordered_map<std::string, std::string>> parse_catalog(std::string_view text) {
  auto v = json::parse(text);
  if (!v || v->type != json::Value::Type::Object) return std::nullopt;
  std::unordered_map<std::string, std::string> map;
  for (const auto& [k, m] : v->members) {
    if (m.type != json::Value::Type::String) return std::nullopt;
    map[k] = m.text;
  }
  return map;
}

}  // namespace

// Only an empty request consults the system list, and only its first entry. {"FR_ca"} is
// lowercased and cut at the first _ or - to give fr. {"pt-BR"} gives pt, which is not an interface
// code, so the result is en.
std::string resolve(std::string_view requested, std::span<const std::string> system_languages) {
  if (requested == "qps" || is_interface_code(requested)) return std::string(requested);
  if (!requested.empty() || system_languages.empty()) return "en";
  std::string first = system_languages.front();
  for (char& c : first)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  first = first.substr(0, first.find_first_of("_-"));
  return is_interface_code(first) ? first : "en";
}

// The pseudo-locale is serialized to JSON so that it takes the same parse path as the embedded
// catalogs. A missing embedded file yields empty text, which fails to parse and leaves en active.
std::string catalog_text(std::string_view code) {
  if (code == "qps") {
    json::Dom d = json::Dom::object();
    for (const KeyText& k : english_table()) d[std::string(k.key)] = pseudo_localize(k.english);
    return json::compact(d);
  }
  if (code != "ar" && code != "es" && code != "fr") return {};
  const embedded::File* f = embedded::find(i18n_data::files(), fmt::format("{}.json", code));
  return f ? std::string(f->text()) : std::string();
}

std::string detail::activate(std::string code, std::string_view catalog) {
  // Parsed before the lock is taken, so readers wait only for the swap.
  Active next{std::move(code), {}};
  if (next.code != "en") {
    auto map = parse_catalog(catalog);
    if (map)
      next.map = std::move(*map);
    else
      next.code = "en";
  }
  std::string now = next.code;
  std::unique_lock lock(active_lock);
  active_slot = std::move(next);
  return now;
}

// The returned code is en, not the resolved one, when the catalog fails to parse.
std::string set_language(std::string_view requested, std::span<const std::string> system_languages) {
  std::string code = resolve(requested, system_languages);
  const std::string catalog = catalog_text(code);
  return detail::activate(std::move(code), catalog);
}

std::string tr(std::string_view key, std::string_view english) {
  std::shared_lock lock(active_lock);
  if (active_slot && !active_slot->map.empty()) {
    auto it = active_slot->map.find(std::string(key));
    if (it != active_slot->map.end()) return it->second;
  }
  return std::string(english);
}

// Works in one left-to-right pass. Substituted text is never rescanned, unknown names stay
// verbatim, and the first matching pair wins.
std::string fill(std::string_view text, const Pairs& pairs) {
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      return out;
    }
    out.append(text.substr(i, open - i));
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      return out;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    // Resuming just after this brace lets a placeholder inside the span still match. In "{a {b}"
    // the name "a {b" is rejected, the '{' is copied, and "{b}" is then filled.
    if (!placeholder_name(name)) {
      out.push_back('{');
      i = open + 1;
      continue;
    }
    const auto pair =
        std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
    if (pair != pairs.end())
      out.append(pair->second);
    else
      out.append(text.substr(open, close - open + 1));
    i = close + 1;
  }
}

std::string trf(std::string_view key, std::string_view english, const Pairs& pairs) {
  return fill(tr(key, english), pairs);
}

// For ar, 103 gives few and 111 gives many. 100 to 102 give other, since m is 0 to 2. fr puts 0 in
// one, and every other code uses the English rule.
std::string_view plural_category(std::string_view code, std::uint64_t n) {
  if (code == "ar") {
    if (n == 0) return "zero";
    if (n == 1) return "one";
    if (n == 2) return "two";
    const std::uint64_t m = n % 100;
    if (m >= 3 && m <= 10) return "few";
    if (m >= 11) return "many";
    return "other";
  }
  if (code == "fr") return n <= 1 ? "one" : "other";
  return n == 1 ? "one" : "other";
}

// Looks up key.<category> first, then key.other. If neither exists, or no catalog is active, the
// English choice stands, so with fr active n=0 still uses english_other.
std::string trn(std::string_view key, std::uint64_t n, std::string_view english_one,
                std::string_view english_other, const Pairs& pairs) {
  std::string chosen(n == 1 ? english_one : english_other);
  {
    std::shared_lock lock(active_lock);
    if (active_slot && !active_slot->map.empty()) {
      const auto& map = active_slot->map;
      auto it = map.find(fmt::format("{}.{}", key, plural_category(active_slot->code, n)));
      if (it == map.end()) it = map.find(fmt::format("{}.other", key));
      if (it != map.end()) chosen = it->second;
    }
  }
  return fill(chosen, pairs);
}

std::string active() {
  std::shared_lock lock(active_lock);
  return active_slot ? active_slot->code : std::string("en");
}

bool rtl() { return active() == "ar"; }

// The bisection depends on kTable staying sorted by key. An absent key gives an empty view.
std::string_view english(std::string_view key) {
  const auto table = english_table();
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const KeyText& k, std::string_view want) { return k.key < want; });
  return it != table.end() && it->key == key ? it->english : std::string_view();
}

}  // namespace orvane_core::i18n
